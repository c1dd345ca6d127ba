// The sort of the level list: ascending energy, levels of equal energy in the
// order the blocks produced them, NaN last, whatever the runs of the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "spectrum/single_particle_spectrum.hpp"

namespace emass {
namespace {

// Checks sortLevels against a stable standard sort of the same list. Each case is flattened block
// by block into one array, with a table of block starts beside it, and both are handed to the
// sort. Production numbers stamped on the records then reveal whether ties kept their order.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Case {
    std::string name;
    std::vector<std::vector<float>> blocks;  // the energies of each block, in production order
};

TEST(LevelSort, GivesTheOrderOfEnergyThenProductionForAnyRuns) {
    const std::vector<Case> cases = {
        {"ties across and within blocks, odd number of runs",
         {{-3.0f, -1.0f, -1.0f, 2.0f}, {-1.0f, 0.5f}, {-3.0f, -1.0f, 4.0f}}},
        {"one block", {{-2.0f, -1.0f, 0.0f}}},
        {"empty block between", {{1.0f, 2.0f}, {}, {0.0f, 1.0f}, {1.0f}}},
        {"NaN ends a run", {{-1.0f, 1.0f, kNaN}, {0.0f, kNaN}, {-5.0f}}},
        {"a run out of order", {{-1.0f, 1.0f}, {3.0f, -2.0f, 0.0f}, {1.0f, -1.0f}}},
        {"many runs", {{5.0f}, {4.0f}, {3.0f}, {2.0f}, {1.0f}, {0.0f}, {-1.0f}, {1.0f, 2.0f}, {-1.0f}}},
    };
    for (const Case& c : cases) {
        std::vector<LevelRecord> levels;
        std::vector<int> start;
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            // An empty block repeats the next start: sizes 2, 0, 2, 1 give 0, 2, 2, 4, and the
            // closing count 5.
            start.push_back(static_cast<int>(levels.size()));
            for (float e : c.blocks[b]) {
                LevelRecord r;
                r.energy = e;
                // Tags the record with its block, 1 for the first and 5 for the third, to show
                // that whole records move, not just energies.
                r.twoOmega = static_cast<int>(2 * b + 1);
                r.sequence = static_cast<int>(levels.size());
                levels.push_back(r);
            }
        }
        const int count = static_cast<int>(levels.size());
        // The end of the last run, so the table holds one entry more than there are blocks.
        start.push_back(count);

        std::vector<LevelRecord> expected = levels;
        std::stable_sort(expected.begin(), expected.end(), [](const LevelRecord& x, const LevelRecord& y) {
            // Two NaNs compare as equivalent and a NaN follows any number. A bare less-than would
            // make NaN equivalent to everything, which is no valid ordering for stable_sort.
            if (std::isnan(x.energy) || std::isnan(y.energy)) return !std::isnan(x.energy) && std::isnan(y.energy);
            return x.energy < y.energy;
        });

        std::vector<LevelRecord> scratch(levels.size());
        sortLevels(levels.data(), scratch.data(), count, start.data(), static_cast<int>(c.blocks.size()));
        ASSERT_EQ(levels.size(), expected.size()) << c.name;
        for (int j = 0; j < count; ++j) {
            // Compares production numbers because equal energies would hide a swapped tie and NaN
            // never equals itself. The first case must give 0, 6, 1, 2, 4, 7, 5, 3, 8.
            EXPECT_EQ(levels[j].sequence, expected[j].sequence) << c.name << ", position " << j;
            EXPECT_EQ(levels[j].twoOmega, expected[j].twoOmega) << c.name << ", position " << j;
        }
    }
}

}  // namespace
}  // namespace emass

// The level of the odd nucleon on constructed spectra: two nucleons a level
// in ascending energy, the odd one in the next level up; degenerate levels
// and levels that cross between two shapes.
#include <gtest/gtest.h>

#include <vector>

#include "spectrum/odd_nucleon.hpp"

namespace emass {
namespace {

LevelRecord level(float energy, int twoOmega, int parity) {
    LevelRecord r;
    r.energy = energy;
    r.twoOmega = twoOmega;
    r.parity = parity;
    return r;
}

TEST(OddNucleon, TakesTheLevelAboveThePairs) {
    const std::vector<LevelRecord> levels = {level(-30, 1, 1), level(-20, 3, -1), level(-19, 1, -1),
                                             level(-10, 5, 1), level(-9, 7, -1)};
    const struct {
        int nucleons;
        int index;  // -1: none
    } cases[] = {{1, 0}, {3, 1}, {5, 2}, {7, 3}, {9, 4}, {2, -1}, {8, -1}, {0, -1}, {11, -1}, {-1, -1}};
    for (const auto& c : cases) {
        const auto odd = oddNucleonLevel(levels.data(), static_cast<int>(levels.size()), c.nucleons);
        if (c.index < 0) {
            EXPECT_FALSE(odd) << c.nucleons;
        } else {
            ASSERT_TRUE(odd) << c.nucleons;
            EXPECT_EQ(odd->index, c.index) << c.nucleons;
            EXPECT_FALSE(odd->degenerate) << c.nucleons;
        }
    }
}

TEST(OddNucleon, DegenerateLevelsAreFlaggedAndTheFirstIsTaken) {
    // A spherical d5/2 shell solved in three Omega blocks (energies equal to
    // float rounding), then a level 0.5 keV from another of the same Omega
    // and parity, which is no ambiguity of the spin.
    const std::vector<LevelRecord> levels = {level(-40, 1, 1),          level(-12.0f, 5, 1), level(-12.0001f, 3, 1),
                                             level(-11.9999f, 1, 1),    level(-5.0f, 1, -1), level(-4.9995f, 1, -1),
                                             level(-1.0f, 9, 1)};
    const struct {
        int nucleons;
        int index;
        bool degenerate;
    } cases[] = {{1, 0, false}, {3, 1, true}, {5, 2, true}, {7, 3, true}, {9, 4, false}, {11, 5, false},
                 {13, 6, false}};
    for (const auto& c : cases) {
        const auto odd = oddNucleonLevel(levels.data(), static_cast<int>(levels.size()), c.nucleons);
        ASSERT_TRUE(odd) << c.nucleons;
        EXPECT_EQ(odd->index, c.index) << c.nucleons;
        EXPECT_EQ(odd->degenerate, c.degenerate) << c.nucleons;
    }
}

TEST(OddNucleon, FollowsTheEnergiesWhereLevelsCross) {
    // Two levels of other Omega and parity cross between two shapes: the
    // odd nucleon of 3 takes the lower at each, whatever block it came from;
    // at the crossing itself they are degenerate.
    const struct {
        float eA, eB;  // 1/2+ and 7/2-
        int twoOmega;
        bool degenerate;
    } shapes[] = {{-8.0f, -7.6f, 1, false}, {-7.6f, -8.0f, 7, false}, {-7.8f, -7.8f, 1, true}};
    for (const auto& s : shapes) {
        std::vector<LevelRecord> levels = {level(-20, 3, 1), level(s.eA, 1, 1), level(s.eB, 7, -1)};
        if (s.eB < s.eA) std::swap(levels[1], levels[2]);  // the list is sorted, as the spectrum sorts it
        const auto odd = oddNucleonLevel(levels.data(), 3, 3);
        ASSERT_TRUE(odd);
        EXPECT_EQ(levels[static_cast<std::size_t>(odd->index)].twoOmega, s.twoOmega) << s.eA << " " << s.eB;
        EXPECT_EQ(odd->degenerate, s.degenerate) << s.eA << " " << s.eB;
    }
}

}  // namespace
}  // namespace emass

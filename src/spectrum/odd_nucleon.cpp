#include "spectrum/odd_nucleon.hpp"

#include <cmath>

namespace emass {

std::optional<OddNucleonLevel> oddNucleonLevel(const LevelRecord* levels, int count, int nucleons) {
    if (nucleons <= 0 || nucleons % 2 == 0) return std::nullopt;
    const int index = (nucleons - 1) / 2;
    if (index >= count) return std::nullopt;
    OddNucleonLevel out;
    out.index = index;
    const LevelRecord& own = levels[index];
    // The levels sorted by energy: the degenerate ones are neighbours in the list.
    for (int step : {-1, 1}) {
        for (int j = index + step; j >= 0 && j < count; j += step) {
            const LevelRecord& other = levels[j];
            if (std::fabs(other.energy - own.energy) > kDegenerateLevelTolerance) break;
            if (other.twoOmega != own.twoOmega || other.parity != own.parity) out.degenerate = true;
        }
    }
    return out;
}

}  // namespace emass

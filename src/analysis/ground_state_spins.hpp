#pragma once
// The levels of the odd nucleons and the ground-state spin and parity of
// every computed row of a result table (program/odd_nucleon_levels.hpp), at
// the row's shape or, for a baseline without deformation, at the sphere.
#include <optional>
#include <string>
#include <vector>

#include "analysis/emass_file.hpp"
#include "core/model_parameters.hpp"
#include "program/odd_nucleon_levels.hpp"

namespace emass::analysis {

// A shape with |beta2| below this is taken as spherical: its levels are those
// of the sphere, and the spin of an odd-A nucleus is the j of its odd
// nucleon's level, not its Omega. The limit of the well-deformed nuclei;
// measured against NUBASE2020 it gives the most agreement of the limits
// tried (docs/results.md).
inline constexpr double kSphericalBeta2 = 0.15;

struct LevelSettings {
    bool atSphere = false;  // the levels at beta = 0 for every row (the baseline without deformation)
    double sphericalBelow = kSphericalBeta2;
    int jobs = 1;           // threads
    OddLevelRule rule;      // which level the odd nucleon takes
};

struct RowLevels {
    bool computed = false;  // a computed row whose levels were found
    bool spherical = false;
    OddNucleonLevels levels;
    std::optional<GroundStateSpin> spin;
    std::optional<std::string> stop;  // the stop text of a microscopic call, if one ended it
};

// One entry per row of the file, in its order. Rows not computed (Eth 100)
// have none; a row whose levels a stop ended keeps its stop text.
std::vector<RowLevels> rowLevels(const EmassFile& file, const ModelParameters& params, const LevelSettings& settings);

}  // namespace emass::analysis

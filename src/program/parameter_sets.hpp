#pragma once
// The parameter sets of a run: the built-in "KR" (KEY 0) and "KR*" (KEY 1),
// and "USER" (KEY 2), read from its parameter file INPUT.KR.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model_parameters.hpp"
#include "io/free_form.hpp"
#include "program/run_settings.hpp"

namespace emass {

struct ParameterSet {
    std::string_view label;  // "KR", "KR*" or "USER"
    ModelParameters params;
    int NDIM;  // shape coefficients varied
};

inline constexpr long long kUserSetKey = 2;

ParameterSet krParameterSet();
ParameterSet krStarParameterSet();

// The KEY of a set label ("KR" 0, "KR*" 1, "USER" 2), or nothing.
std::optional<long long> parameterSetKey(std::string_view label);

// The set of the answer KEY (0 to 2): a built-in set, or "USER" with the
// parameters read from `userParameters` (only for that set) and the NDIM
// that `userNDIM` gives once they are read. Throws std::invalid_argument
// for another KEY or a missing reader, and the ReadError of the reading.
ParameterSet chooseParameterSet(long long KEY, io::FreeFormReader* userParameters,
                                const std::function<int()>& userNDIM);

// The set's label, parameters and NDIM into `settings`.
void takeParameterSet(RunSettings& settings, const ParameterSet& set);

// The two free-form groups of a parameter file of the set "USER": nine
// values, then five values and the integer IMIRR. Throws ReadError naming
// the source.
ModelParameters readUserParameters(io::FreeFormReader& in);

// Opens the parameter file of the set "USER"; a directory or a file that
// cannot be opened throws ReadError naming it as `name`.
std::ifstream openUserParameterFile(const std::filesystem::path& file, const std::string& name);

}  // namespace emass

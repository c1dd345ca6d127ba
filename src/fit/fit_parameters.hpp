#pragma once
// The nine macroscopic parameters a fit can vary, by name and position.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_parameters.hpp"

namespace emass::fit {

inline constexpr int kFitParameterCount = 9;

// In the order of the first group of INPUT.KR.
inline constexpr std::array<std::string_view, kFitParameterCount> kFitParameterNames = {
    "av", "as", "ac", "csym", "kappa", "apair", "g1", "g2", "c1"};

// The position of a parameter named exactly as in kFitParameterNames.
std::optional<int> fitParameterIndex(std::string_view name);

double fitParameterValue(const ModelParameters& p, int index);
void setFitParameter(ModelParameters& p, int index, double value);

// The default Gaussian prior of each parameter, in the order of
// kFitParameterNames: its standard deviation about the start set, wide
// beside the spread of the project's sets (KR, KR* and the fits to the 2003
// and 2020 tables differ by at most a fifth of it), and the range outside
// which a fitted value is physically implausible (a warning, not a bound).
struct ParameterPrior {
    double width;      // standard deviation of the prior
    double low, high;  // the plausible range
};
const std::array<ParameterPrior, kFitParameterCount>& defaultParameterPriors();

// A comma-separated list of names ("av,as,c1") as positions, in the order of
// kFitParameterNames; "all" is all nine. Throws std::invalid_argument naming
// an unknown, repeated or empty entry.
std::vector<int> parseFreeParameterList(std::string_view list);

}  // namespace emass::fit

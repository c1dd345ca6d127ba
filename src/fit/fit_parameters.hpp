#pragma once
// The nine macroscopic parameters a fit can vary, by name and position.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_parameters.hpp"

namespace emass::fit {

// The macroscopic parameters, the first kFitParameterCount rows of
// kModelParameterFields (the first line of INPUT.KR).
inline constexpr int kFitParameterCount = [] {
    int n = 0;
    while (n < static_cast<int>(kModelParameterCount) &&
           kModelParameterFields[static_cast<std::size_t>(n)].group == ParameterGroup::Macroscopic) {
        ++n;
    }
    return n;
}();
static_assert([] {
    int macroscopic = 0;
    for (const ParameterField& f : kModelParameterFields) {
        if (f.group == ParameterGroup::Macroscopic) ++macroscopic;
    }
    return macroscopic == kFitParameterCount;
}(), "the macroscopic parameters must be the first rows of kModelParameterFields");

inline constexpr std::array<std::string_view, kFitParameterCount> kFitParameterNames = [] {
    std::array<std::string_view, kFitParameterCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kModelParameterFields[i].name;
    return names;
}();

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

// Throws ReadError naming `detailsName` when `start` differs from the set
// of a details file (`details`) in a parameter the shell corrections depend
// on (ParameterField::shapesShellCorrection): the shell sums of the details
// belong to their own set, so a fit must start from a set that has them.
void checkSameShellCorrectionSet(const ModelParameters& details, const ModelParameters& start,
                                 const std::string& detailsName, const std::string& startName);

// A set as INPUT.KR holds it: each line its values at full precision, then
// their names.
std::string userParameterFile(const ModelParameters& p);

}  // namespace emass::fit

/*
 * Maps the parameters of a fit between names, positions and members of ModelParameters, and checks
 * and writes whole sets. A position is an index into kModelParameterFields, whose first rows are
 * the macroscopic parameters; the names, the priors and the list of free parameters all share that
 * order. A name given by the user becomes a position in parseFreeParameterList, and the position
 * reaches the member through field().
 */
#include "fit/fit_parameters.hpp"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "core/errors.hpp"
#include "io/text.hpp"

namespace emass::fit {
namespace {

// Gives a pointer to member, so that one bounds check serves both reading and writing. The check
// comes before the cast, which would turn -1 into a huge index.
double ModelParameters::* field(int index) {
    if (index < 0 || index >= kFitParameterCount) {
        throw std::out_of_range("fit parameter index " + std::to_string(index));
    }
    return kModelParameterFields[static_cast<std::size_t>(index)].real;
}

std::string allNames() {
    std::string s;
    for (std::string_view n : kFitParameterNames) {
        if (!s.empty()) s += ", ";
        s += n;
    }
    return s;
}

}  // namespace

// Rows are tied to parameters by position alone: the array type fixes their number but cannot
// notice two swapped rows, so a new order in kModelParameterFields must be repeated here. The
// static array is built on the first call and the reference stays valid afterwards.
const std::array<ParameterPrior, kFitParameterCount>& defaultParameterPriors() {
    // av, as, ac, csym, kappa, apair (MeV, but kappa), g1, g2 (stiffness
    // coefficients), c1 (the factor of the shell correction).
    static const std::array<ParameterPrior, kFitParameterCount> priors = {{
        {0.5, -17.5, -14.0},   // av
        {2.0, 14.0, 23.0},     // as
        {0.05, 0.60, 0.85},    // ac
        {3.0, 22.0, 38.0},     // csym
        {0.5, 0.0, 3.0},       // kappa
        {1.5, -9.0, -2.0},     // apair
        {0.01, -0.02, 0.05},   // g1
        {0.3, -1.5, 0.5},      // g2
        {0.2, 0.3, 1.2},       // c1
    }};
    return priors;
}

std::optional<int> fitParameterIndex(std::string_view name) {
    for (int i = 0; i < kFitParameterCount; ++i) {
        if (kFitParameterNames[i] == name) return i;
    }
    return std::nullopt;
}

double fitParameterValue(const ModelParameters& p, int index) {
    return p.*field(index);
}

void setFitParameter(ModelParameters& p, int index, double value) { p.*field(index) = value; }

// "all" is understood only as the whole list; within a longer list it is looked up like any other
// name.
std::vector<int> parseFreeParameterList(std::string_view list) {
    if (list == "all") {
        std::vector<int> all(kFitParameterCount);
        for (int i = 0; i < kFitParameterCount; ++i) all[i] = i;
        return all;
    }
    std::vector<int> chosen;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // For "av,as" the first pass takes 2 characters from 0, the second everything from 3.
        // After a trailing comma start equals the length, where substr still gives an empty view,
        // so "av," is refused as an empty entry, as is an empty list. Blanks are not trimmed: "av,
        // as" fails on " as".
        const std::string_view name = list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                           : comma - start);
        if (name.empty()) {
            throw std::invalid_argument("the list of free parameters has an empty entry (\"" + std::string(list) +
                                        "\")");
        }
        const std::optional<int> index = fitParameterIndex(name);
        if (!index) {
            throw std::invalid_argument("\"" + std::string(name) + "\" is not a parameter of the fit (" +
                                        allNames() + ")");
        }
        if (std::find(chosen.begin(), chosen.end(), *index) != chosen.end()) {
            throw std::invalid_argument("the free parameter " + std::string(name) + " is named twice");
        }
        chosen.push_back(*index);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Makes the result independent of the order typed: "c1,av" gives 0, 8. The columns of the
    // Jacobian and the covariance follow this order.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void checkSameShellCorrectionSet(const ModelParameters& details, const ModelParameters& start,
                                 const std::string& detailsName, const std::string& startName) {
    using io::text::full;
    for (const ParameterField& f : kModelParameterFields) {
        if (!f.shapesShellCorrection()) continue;
        const std::string name(f.name);
        const double recorded = parameterValue(details, f), given = parameterValue(start, f);
        // Compared exactly, without tolerance: the shell sums are taken as they stand and never
        // computed again for a slightly different set. The first differing parameter in table
        // order is the one reported.
        if (recorded != given) {
            throw ReadError(detailsName, std::string("was computed with ") + name + " = " + full(recorded) +
                                             ", the start set " + startName + " has " + name + " = " +
                                             full(given) +
                                             ": the shell corrections of the details belong to the Woods-Saxon "
                                             "parameters and IMIRR of their own set; start from a set that has them");
        }
    }
}

std::string userParameterFile(const ModelParameters& p) {
    // Each line: its values, then their names after three blanks.
    std::string s;
    // Each pass goes through the whole table and keeps the fields of its own line, so a field
    // whose line() is neither 1 nor 2 would be left out.
    for (int line = 1; line <= 2; ++line) {
        std::string names;
        forEachParameter(p, [&](const ParameterField& f, const auto& v) {
            if (f.line() != line) return;
            // The visitor is instantiated for each value type, so integers are written without a
            // fraction and reals at full precision.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, int>) {
                (s += ' ') += std::to_string(v);
            } else {
                (s += ' ') += io::text::full(v);
            }
            (names += ' ') += f.name;
        });
        // Every name already begins with a blank, so two more make the three that separate it from
        // the values.
        s += "  " + names + "\n";
    }
    return s;
}

}  // namespace emass::fit

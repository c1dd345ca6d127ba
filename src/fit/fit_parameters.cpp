#include "fit/fit_parameters.hpp"

#include <algorithm>
#include <stdexcept>

namespace emass::fit {
namespace {

double* field(ModelParameters& p, int index) {
    switch (index) {
        case 0: return &p.av;
        case 1: return &p.as;
        case 2: return &p.ac;
        case 3: return &p.csym;
        case 4: return &p.kappa;
        case 5: return &p.apair;
        case 6: return &p.g1;
        case 7: return &p.g2;
        case 8: return &p.c1;
        default: throw std::out_of_range("fit parameter index " + std::to_string(index));
    }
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
    return *field(const_cast<ModelParameters&>(p), index);
}

void setFitParameter(ModelParameters& p, int index, double value) { *field(p, index) = value; }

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
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

}  // namespace emass::fit

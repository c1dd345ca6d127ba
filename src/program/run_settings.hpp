#pragma once
// Everything the dialogue fixes for a run, and whether the run writes a
// details file; read-only afterwards.
#include <optional>
#include <string>

#include "core/model_parameters.hpp"

namespace emass {

struct RunSettings {
    long long KEY = 0;          // 0 = "KR", 1 = "KR*", 2 = "USER"
    std::string setLabel;       // "KR", "KR*" or "USER"
    ModelParameters params;
    int NDIM = 0;               // shape coefficients varied, 1 to 4
    bool pesScan = false;       // second answer was 1
    bool details = false;       // a details file is written (--details): a details row per nucleus
    double Zmin = 0.0;          // as read; Zmin <= 0 selects the mass-table mode
    double Zmax = 0.0;
    // The mass-number range answered when Zmin equals Zmax (asked before
    // any result file is created); nothing when it is not asked.
    std::optional<double> Amin, Amax;
};

}  // namespace emass

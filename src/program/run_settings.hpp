#pragma once
// Everything the dialogue fixes for a run, and whether the run writes a
// details file; read-only afterwards.
#include <optional>
#include <string>

#include "core/model_parameters.hpp"
#include "core/pairing_settings.hpp"

namespace emass {

// The starting shapes of every nucleus's searches: the classic five, or
// (for NDIM 2 and 3) only the spherical start and the two whose second
// coefficient, beta4, is -0.1 (fewer searches, the minimum found by them).
enum class StartingShapeSet { All, SphericalAndNegativeBeta4 };
// The names of the sets, as emass run --starts takes them.
inline constexpr const char* kAllStartsName = "all";
inline constexpr const char* kReducedStartsName = "spherical+negative-beta4";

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
    StartingShapeSet starts = StartingShapeSet::All;  // --starts of emass run
    PairingSettings pairing;    // --pairing, --pairing-gap of emass run (none by default)
};

}  // namespace emass

/*
 * Lays out the whole list of nuclei before any is computed. An outer pass over Z picks a
 * mass-number range, either from the formula or from the settings, and an inner pass over A looks
 * each nucleus up in the mass table. The sign of Zmin selects the mode: zero or below keeps only
 * nuclei the table holds.
 */
#include "program/nucleus_loop.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "program/mass_table.hpp"

namespace emass {
namespace {

// The coefficients of the mass-number range of a proton number:
// single-precision constants widened to double, exactly; the ranges depend
// on these values (Z = 25 gives Amax 93, not 94).
constexpr double kLowerLinear = 0.699999988079071;       // 0.7 (s)
constexpr double kLowerQuadratic = 0.006000000052154064;  // 0.006 (s)
constexpr double kUpperSlope = 2.299999952316284;         // 2.3 (s)

}  // namespace

MassNumberRange massNumberRange(double Z) {
    // For Z = 20 the lower formula gives 29.4, cut to 29 and raised to 1.5 Z = 30; the upper gives
    // 77.5, cut to 77, under the cap 4 Z = 80.
    const double lower = std::trunc(((kLowerLinear * Z - 7.0) + (kLowerQuadratic * Z) * Z) + Z);
    const double upper = std::trunc((Z + 5.0) * kUpperSlope + Z);
    return {std::max(lower, std::trunc(1.5 * Z)), std::min(upper, 4.0 * Z)};
}

RunPlan planNuclei(const RunSettings& settings, const MassTable& massTable) {
    RunPlan plan;
    const bool massTableMode = settings.Zmin <= 0.0;
    const double firstZ = std::fabs(settings.Zmin);
    // Zmin = -8 with Zmax = 10 gives 3 passes (8, 9, 10); a Zmax below |Zmin| gives none and an
    // empty plan.
    const long long zPasses = static_cast<long long>(std::trunc(1.0 + settings.Zmax - firstZ));
    double Z = firstZ;
    for (long long zp = 0; zp < zPasses; ++zp, Z += 1.0) {
        if (Z < kFirstComputedProtonNumber) continue;
        MassNumberRange range = massNumberRange(Z);
        // The signed values are compared, so Zmin = -20 with Zmax = 20 makes one pass but still
        // uses the formula's range.
        if (settings.Zmin == settings.Zmax) {
            if (!settings.Amin || !settings.Amax) {
                throw std::invalid_argument("planNuclei: the mass-number range is needed");
            }
            range = MassNumberRange{*settings.Amin, *settings.Amax};
        }
        const long long aPasses = static_cast<long long>(std::trunc(1.0 + range.Amax - range.Amin));
        double A = range.Amin;
        for (long long ap = 0; ap < aPasses; ++ap, A += 1.0) {
            const double N = A - Z;
            if (massTableMode && (Z < 8.0 || N < 8.0)) continue;

            NucleusInput nucleus{A, Z, 0.0, 0.0};
            if (const std::optional<ExperimentalMass> m = massTable.lookup(A, Z)) {
                nucleus.Eexp = m->Eexp;
                nucleus.Mexp = m->Mexp;
            } else if (massTableMode) {
                continue;
            }
            plan.nuclei.push_back(nucleus);
        }
    }
    return plan;
}

}  // namespace emass

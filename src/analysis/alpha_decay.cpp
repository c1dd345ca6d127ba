/*
 * Evaluates a four-class empirical formula for the alpha half-life and its linear error. Both
 * functions take their constants from the parities of Z and N = A - Z, and return nothing for a
 * Q-value that is not positive and finite.
 */
#include "analysis/alpha_decay.hpp"

#include <cmath>

namespace emass::analysis {

AlphaFormulaConstants royerConstants(long long Z, long long N) {
    const bool oddZ = Z % 2 != 0, oddN = N % 2 != 0;
    if (!oddZ && !oddN) return {-25.31, -1.1629, 1.5864};
    if (!oddZ) return {-26.65, -1.0859, 1.5848};
    if (!oddN) return {-25.68, -1.1423, 1.5920};
    return {-29.48, -1.1130, 1.6971};
}

std::optional<double> log10AlphaHalfLife(long long Z, long long A, double Qalpha) {
    // Written as !(Q > 0) so that a NaN, for which every comparison is false, is refused as well.
    if (!(Qalpha > 0.0) || !std::isfinite(Qalpha)) return std::nullopt;
    const AlphaFormulaConstants k = royerConstants(Z, A - Z);
    const double z = static_cast<double>(Z);
    // Z = 84, A = 212, Q = 9 MeV: -25.31 - 26.026 + 44.419 = -6.917, about 1.2e-7 s.
    return k.a + k.b * std::pow(static_cast<double>(A), 1.0 / 6.0) * std::sqrt(z) + k.c * z / std::sqrt(Qalpha);
}

std::optional<double> log10AlphaHalfLifeError(long long Z, long long A, double Qalpha, double QalphaError) {
    if (!(Qalpha > 0.0) || !std::isfinite(Qalpha) || !std::isfinite(QalphaError)) return std::nullopt;
    const AlphaFormulaConstants k = royerConstants(Z, A - Z);
    return k.c * static_cast<double>(Z) * std::fabs(QalphaError) / (2.0 * Qalpha * std::sqrt(Qalpha));
}

}  // namespace emass::analysis

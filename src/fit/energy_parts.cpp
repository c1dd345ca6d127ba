/*
 * Forms the energy of one nucleus from its shape, its two shell sums and a parameter set, keeping
 * no state between calls. A pairing factor chosen by the parity of Z and N enters the macroscopic
 * energy, which is multiplied by one factor per deformation; the shell part is added unscaled. The
 * parts are returned beside the total, so that a mismatch can be traced to one of them.
 */
#include "fit/energy_parts.hpp"

#include <cmath>

namespace emass::fit {
namespace {

// TEMPORARY copy of the constants and the pairing factor of
// energy/total_energy.cpp (see energy_parts.hpp).
constexpr double kOneThird = 0.33333298563957214;   // 0.333333 as float
constexpr double kTwoThirds = 0.6666669845581055;   // 0.666667 as float
constexpr double kBeta2Bound = 0.6000000238418579;  // 0.6 as float

bool isOdd(long long n) { return n % 2 != 0; }

// With one odd number, |I| is subtracted only when the odd kind is the less numerous. A = 168, Z =
// 68 is even-even with |I| = 32/168, giving 1.8095; A = 169, Z = 69 has odd Z and N = 100, giving
// 1 - 31/169 = 0.8166.
double pairingFactor(double A, double Z, double absI) {
    const long long Zi = static_cast<long long>(Z);
    const long long Ni = static_cast<long long>(A) - static_cast<long long>(Z);
    const double N = A - Z;
    const bool oddZ = isOdd(Zi);
    const bool oddN = isOdd(Ni);
    if (!oddZ && !oddN) return 2.0 - absI;
    if (oddZ && oddN) return absI;
    if (oddZ) return N > Z ? 1.0 - absI : 1.0;
    return Z > N ? 1.0 - absI : 1.0;
}

}  // namespace

PartsEnergy energyFromParts(const ModelParameters& p, double A, double Z, double beta2, double beta3, double beta4,
                            double beta6, double S, double M) {
    // Only beta2 is held: 0.75 enters as 0.6000000238418579, while beta3, beta4 and beta6 enter as
    // given.
    if (beta2 > kBeta2Bound) beta2 = kBeta2Bound;
    if (beta2 < -kBeta2Bound) beta2 = -kBeta2Bound;

    const double N = A - Z;
    const double I = (N - Z) / A;
    const double absI = std::abs(I);
    const double A13 = std::pow(A, kOneThird);
    const double A23 = std::pow(A, kTwoThirds);
    const double Z23 = std::pow(Z, kTwoThirds);

    const double delta = pairingFactor(A, Z, absI);
    const double Cs = p.csym * (1.0 + (2.0 - absI) / (2.0 + absI * A) - p.kappa / A13);
    const double ELD = p.av * A + p.as * A23 + p.apair * delta / A13 + Cs * (I * I) * A +
                       p.ac * Z * (Z - p.ZCOUL) / A13 * (1.0 - 1.0 / Z23);
    const double Esh = p.c1 * S + absI * M;

    const double k2 = p.g1 * A13 + p.g2 / A13;
    const double k3 = 1.5 * p.g1 * A13 + 2.25 * p.g2 / A13;
    const double k4 = 2.0 * p.g1 * A13 + 4.0 * p.g2 / A13;
    const double k6 = 3.0 * p.g1 * A13 + 9.0 * p.g2 / A13;
    const double f2 = 1.0 + k2 * (beta2 * beta2);
    const double f3 = 1.0 + k3 * (beta3 * beta3);
    const double f4 = 1.0 + k4 * (beta4 * beta4);
    const double f6 = 1.0 + k6 * (beta6 * beta6);

    PartsEnergy r;
    r.ELD = ELD;
    r.deformation = f2 * f3 * f4 * f6;
    r.Esh = Esh;
    // Multiplied factor by factor from ELD, not by r.deformation: rounding depends on the
    // grouping, so the shorter form could change the last bits.
    r.E = Esh + ELD * f2 * f3 * f4 * f6;
    return r;
}

}  // namespace emass::fit

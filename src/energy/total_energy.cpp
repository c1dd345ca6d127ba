#include "energy/total_energy.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/errors.hpp"
#include "core/model_constants.hpp"
#include "core/nucleon_kind.hpp"

namespace emass {
namespace {

// Single-precision decimal constants widened to double, used exactly.
constexpr double kOneThird = kOneThirdSixDigits;
constexpr double kTwoThirds = kTwoThirdsSixDigits;
constexpr double kBeta2Bound = 0.6000000238418579;  // 0.6 as float

struct ShapeCoefficients {
    double beta2 = 0.0, beta3 = 0.0, beta4 = 0.0, beta6 = 0.0;
};

// The first NDIM components of the shape onto beta2, beta3, beta4, beta6.
ShapeCoefficients mapShape(int NDIM, const ShapeVector& x) {
    ShapeCoefficients b;
    switch (NDIM) {
        case 1: b.beta2 = x[0]; break;
        case 2: b.beta2 = x[0]; b.beta4 = x[1]; break;
        case 3: b.beta2 = x[0]; b.beta4 = x[1]; b.beta6 = x[2]; break;
        case 4: b.beta2 = x[0]; b.beta3 = x[1]; b.beta4 = x[2]; b.beta6 = x[3]; break;
        default:
            throw std::invalid_argument("totalEnergy: NDIM = " + std::to_string(NDIM) +
                                        " is outside 1 to 4");
    }
    return b;
}

// beta2 held to +-0.6, where the energy and its microscopic calls take it.
double heldBeta2(double beta2) {
    if (beta2 > kBeta2Bound) return kBeta2Bound;
    if (beta2 < -kBeta2Bound) return -kBeta2Bound;
    return beta2;
}

bool isOdd(long long n) { return n % 2 != 0; }

// delta of the pairing term; the parities come from the truncated nucleon
// numbers, the comparison of N and Z from the values themselves.
double pairingFactor(double A, double Z, double absI) {
    const long long Zi = static_cast<long long>(Z);
    const long long Ni = static_cast<long long>(A) - static_cast<long long>(Z);
    const double N = A - Z;
    const bool oddZ = isOdd(Zi);
    const bool oddN = isOdd(Ni);
    if (!oddZ && !oddN) return 2.0 - absI;
    if (oddZ && oddN) return absI;
    // Odd A: 1 - |I| when the odd nucleon belongs to the less numerous kind.
    if (oddZ) return N > Z ? 1.0 - absI : 1.0;
    return Z > N ? 1.0 - absI : 1.0;
}

// The terms of the nucleus that the macroscopic energy and the potential of
// the microscopic calls share.
struct NucleusTerms {
    double N, I, absI;
    double A13, A23, Z23;
    double Cs;  // the symmetry coefficient of the nucleus: csym times its A- and I-dependent factor
};

NucleusTerms nucleusTerms(const ModelParameters& p, double A, double Z) {
    NucleusTerms t;
    t.N = A - Z;
    t.I = (t.N - Z) / A;
    t.absI = std::abs(t.I);
    t.A13 = std::pow(A, kOneThird);
    t.A23 = std::pow(A, kTwoThirds);
    t.Z23 = std::pow(Z, kTwoThirds);
    t.Cs = p.csym * (1.0 + (2.0 - t.absI) / (2.0 + t.absI * A) - p.kappa / t.A13);
    return t;
}

// energyFromParts with the terms of the nucleus already formed.
EnergyEvaluation energyFromTerms(const ModelParameters& p, const NucleusTerms& t, double A, double Z, double beta2,
                                 double beta3, double beta4, double beta6, double S, double M) {
    const double delta = pairingFactor(A, Z, t.absI);

    EnergyEvaluation e;
    e.beta2 = beta2;
    e.beta3 = beta3;
    e.beta4 = beta4;
    e.beta6 = beta6;
    e.S = S;
    e.M = M;
    e.ELD = p.av * A + p.as * t.A23 + p.apair * delta / t.A13 + t.Cs * (t.I * t.I) * A +
            p.ac * Z * (Z - p.ZCOUL) / t.A13 * (1.0 - 1.0 / t.Z23);
    e.Esh = p.c1 * S + t.absI * M;

    const double k2 = p.g1 * t.A13 + p.g2 / t.A13;
    const double k3 = 1.5 * p.g1 * t.A13 + 2.25 * p.g2 / t.A13;
    const double k4 = 2.0 * p.g1 * t.A13 + 4.0 * p.g2 / t.A13;
    const double k6 = 3.0 * p.g1 * t.A13 + 9.0 * p.g2 / t.A13;
    const double f2 = 1.0 + k2 * (beta2 * beta2);
    const double f3 = 1.0 + k3 * (beta3 * beta3);
    const double f4 = 1.0 + k4 * (beta4 * beta4);
    const double f6 = 1.0 + k6 * (beta6 * beta6);
    e.stiffness = f2 * f3 * f4 * f6;
    // ELD is multiplied by the factors one after the other, not by their product.
    e.energy = e.Esh + e.ELD * f2 * f3 * f4 * f6;
    return e;
}

}  // namespace

EnergyEvaluation energyFromParts(const ModelParameters& p, double A, double Z, double beta2, double beta3,
                                 double beta4, double beta6, double S, double M) {
    return energyFromTerms(p, nucleusTerms(p, A, Z), A, Z, heldBeta2(beta2), beta3, beta4, beta6, S, M);
}

EnergyEvaluation totalEnergy(const EnergyContext& ctx, const ShapeVector& shape) {
    if (ctx.params == nullptr || ctx.trace == nullptr || !ctx.microscopic) {
        throw std::invalid_argument("totalEnergy: incomplete energy context");
    }
    const ModelParameters& p = *ctx.params;

    ShapeCoefficients b = mapShape(ctx.NDIM, shape);
    b.beta2 = heldBeta2(b.beta2);

    const double A = ctx.A;
    const double Z = ctx.Z;
    const NucleusTerms t = nucleusTerms(p, A, Z);
    const double N = t.N;

    // Woods-Saxon parameters of the two kinds.
    const double depthN = p.V0 + t.Cs * t.I;
    const double depthP = p.V0 - t.Cs * t.I;
    const double radius = p.R0 * t.A13;
    const double diffuseness = p.A0;
    const double lambdaN = p.Xlam0 * (1.0 + N / A);
    const double lambdaP = p.Xlam0 * (1.0 + Z / A);

    auto request = [&](double second, double depth, double lambda, int kind) {
        return MicroscopicRequest{A,
                                  second,
                                  b.beta2,
                                  b.beta3,
                                  b.beta4,
                                  0.0,
                                  b.beta6,
                                  depth,
                                  radius,
                                  diffuseness,
                                  lambda,
                                  kind,
                                  static_cast<int>(ctx.pairing.method),
                                  ctx.pairing.enabled() ? ctx.pairing.gapConstant : 0.0};
    };
    // Two calls, in turn, or through the pair function when there is one.
    auto callPair = [&ctx](const MicroscopicRequest& first, const MicroscopicRequest& second) {
        if (ctx.microscopicPair) return ctx.microscopicPair(first, second);
        const double firstResult = ctx.microscopic(first);
        return std::array<double, 2>{firstResult, ctx.microscopic(second)};
    };

    const std::array<double, 2> shell = callPair(request(Z, depthN, lambdaN, Neutron),
                                                   request(Z, depthP, lambdaP, Proton));
    const double S = shell[0] + shell[1];

    // The mirror nucleus (Z and N exchanged): its neutrons see the proton
    // parameters and its protons the neutron parameters.
    double M = 0.0;
    if (2.0 * Z != A && p.IMIRR == 1) {
        const std::array<double, 2> mirror = callPair(request(N, depthP, lambdaP, Neutron),
                                                        request(N, depthN, lambdaN, Proton));
        M = mirror[0] + mirror[1];
    }

    const EnergyEvaluation e = energyFromTerms(p, t, A, Z, b.beta2, b.beta3, b.beta4, b.beta6, S, M);
    const double E = e.energy;

    ctx.trace->note(EvaluationTrace{A, Z, b.beta2, b.beta3, b.beta4, b.beta6, e.Esh, E});
    // A parameter set that divides by zero or overflows (a volume term of
    // -1e308, say) gives energies that are not numbers or infinite. A NaN
    // compares false with every other energy, so the shape search would step
    // on without end, and an infinite energy is no result either: the run
    // stops here instead.
    if (!std::isfinite(E)) {
        ctx.trace->note(EnergyNotFinite{std::isnan(E)});
        throw StopError("ENERGYNAN");
    }
    return e;
}

}  // namespace emass

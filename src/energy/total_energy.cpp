#include "energy/total_energy.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"

namespace emass {
namespace {

// Single-precision decimal constants widened to double, used exactly.
constexpr double kOneThird = 0.33333298563957214;   // 0.333333 as float
constexpr double kTwoThirds = 0.6666669845581055;   // 0.666667 as float
constexpr double kBeta2Bound = 0.6000000238418579;  // 0.6 as float

constexpr int kNeutron = 0;
constexpr int kProton = 1;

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

}  // namespace

double totalEnergy(EnergyContext& ctx, const ShapeVector& shape) {
    if (ctx.params == nullptr || ctx.console == nullptr || !ctx.microscopic) {
        throw std::invalid_argument("totalEnergy: incomplete energy context");
    }
    const ModelParameters& p = *ctx.params;

    ShapeCoefficients b = mapShape(ctx.NDIM, shape);
    if (b.beta2 > kBeta2Bound) b.beta2 = kBeta2Bound;
    if (b.beta2 < -kBeta2Bound) b.beta2 = -kBeta2Bound;

    const double A = ctx.A;
    const double Z = ctx.Z;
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

    // Woods-Saxon parameters of the two kinds.
    const double depthN = p.V0 + Cs * I;
    const double depthP = p.V0 - Cs * I;
    const double radius = p.R0 * A13;
    const double diffuseness = p.A0;
    const double lambdaN = p.Xlam0 * (1.0 + N / A);
    const double lambdaP = p.Xlam0 * (1.0 + Z / A);

    auto request = [&](double second, double depth, double lambda, int kind) {
        return MicroscopicRequest{A,      second,      b.beta2, b.beta3, b.beta4, 0.0,
                                  b.beta6, depth, radius, diffuseness, lambda, kind};
    };
    // Two calls, in turn, or through the pair function when there is one.
    auto callPair = [&ctx](const MicroscopicRequest& first, const MicroscopicRequest& second) {
        if (ctx.microscopicPair) return ctx.microscopicPair(first, second);
        const double firstResult = ctx.microscopic(first);
        return std::array<double, 2>{firstResult, ctx.microscopic(second)};
    };

    const std::array<double, 2> shell = callPair(request(Z, depthN, lambdaN, kNeutron),
                                                   request(Z, depthP, lambdaP, kProton));
    const double shellN = shell[0];
    const double shellP = shell[1];
    const double S = shellN + shellP;

    // The mirror nucleus (Z and N exchanged): its neutrons see the proton
    // parameters and its protons the neutron parameters.
    double M = 0.0;
    if (2.0 * Z != A && p.IMIRR == 1) {
        const std::array<double, 2> mirror = callPair(request(N, depthP, lambdaP, kNeutron),
                                                        request(N, depthN, lambdaN, kProton));
        const double mirrorN = mirror[0];
        const double mirrorP = mirror[1];
        M = mirrorN + mirrorP;
    }

    const double Esh = p.c1 * S + absI * M;
    ctx.Esh = Esh;

    const double k2 = p.g1 * A13 + p.g2 / A13;
    const double k3 = 1.5 * p.g1 * A13 + 2.25 * p.g2 / A13;
    const double k4 = 2.0 * p.g1 * A13 + 4.0 * p.g2 / A13;
    const double k6 = 3.0 * p.g1 * A13 + 9.0 * p.g2 / A13;

    const double E = Esh + ELD * (1.0 + k2 * (b.beta2 * b.beta2)) *
                               (1.0 + k3 * (b.beta3 * b.beta3)) *
                               (1.0 + k4 * (b.beta4 * b.beta4)) *
                               (1.0 + k6 * (b.beta6 * b.beta6));

    *ctx.console << io::formatRecord("1X, 2F6.0, 4F8.3, 20F15.4",
                                     {A, Z, b.beta2, b.beta3, b.beta4, b.beta6, Esh, E});
    // A parameter set that divides by zero or overflows (a radius parameter
    // of 0, say) gives energies that are not numbers. They compare false
    // with every other energy, so the shape search would step on without
    // end: the run stops here instead.
    if (std::isnan(E)) {
        *ctx.console << io::freeFormRecord({io::FormatValue(std::string("THE ENERGY IS NOT A NUMBER AT THIS SHAPE"))});
        throw StopError("ENERGYNAN");
    }
    return E;
}

}  // namespace emass

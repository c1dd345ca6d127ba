#include "woods_saxon/geometry_setup.hpp"

#include <cmath>

#include "core/model_constants.hpp"
#include "shape/surface.hpp"

namespace emass {

namespace {

// Sixteen-point Gauss–Legendre rule on [-1, 1]: nodes +-x_k with half-weights
// h_k, from the outermost pair inwards.
constexpr double kNode[8] = {0.989400935,  0.944575023,  0.8656312024, 0.7554044084,
                             0.6178762444, 0.4580167776, 0.2816035508, 0.09501250984};
constexpr double kHalfWeight[8] = {0.0135762297, 0.03112676197, 0.04757925584, 0.06231448563,
                                   0.07479799441, 0.0845782597,  0.09130170752, 0.09472530523};

// Integral over x in [-1, 1] of f(R(x), x), summed in double precision; the
// surface radius is evaluated at the single-precision node.
template <class F>
double surfaceIntegral(const NuclearShape& shape, F&& f) {
    double sum = 0.0;
    for (int k = 0; k < 8; ++k) {
        const double x = kNode[k];
        const double Rplus = surfaceRadius(shape, static_cast<float>(x));
        const double Rminus = surfaceRadius(shape, static_cast<float>(-x));
        sum += kHalfWeight[k] * (f(Rplus, x) + f(Rminus, -x));
    }
    return 2.0 * sum;
}

// Volume conservation: c such that c R(x) encloses the volume of the unit sphere.
void volumeConservation(NuclearShape& shape) {
    const double I3 = surfaceIntegral(shape, [](double R, double) { return R * R * R; });
    // The exponent is the single-precision value of 1/3.
    shape.volumeConstant = static_cast<float>(std::pow(2.0 / I3, static_cast<double>(kOneThird)));
}

// z of the centre of mass of the uniformly filled shape (units of radiusScale).
void centreOfMassOffset(NuclearShape& shape) {
    const double I4 = surfaceIntegral(shape, [](double R, double x) { return R * R * R * R * x; });
    const double c = shape.volumeConstant;
    shape.centreOfMassShift = static_cast<float>(I4 * (c * c * c) * 3.0 * 0.125);
}

// Quanta of the deformed oscillator that keep the volume of the spherical one
// (hbarOmegaPerp^2 hbarOmegaZ = hbarOmega0^3) with hbarOmegaZ / hbarOmegaPerp = q,
// q^2 = <X^2> / <z^2> of the uniformly filled shape.
void oscillatorFrequencies(const NuclearShape& shape, float hbarOmega0, float& hbarOmegaPerp,
                           float& hbarOmegaZ) {
    const double I0 = surfaceIntegral(shape, [](double R, double) { return R * R * R * R * R; });
    const double I2 =
        surfaceIntegral(shape, [](double R, double x) { return R * R * R * R * R * (x * x); });
    const float q = static_cast<float>(std::sqrt((I0 - I2) / (2.0 * I2)));
    hbarOmegaPerp = hbarOmega0 * std::pow(q, -kOneThird);
    hbarOmegaZ = hbarOmegaPerp * q;
}

}  // namespace

void setupGeometry(Calculation& calc, float& hbarOmegaPerp, float& hbarOmegaZ) {
    NuclearShape& shape = calc.shape;
    if (calc.currentKind == Neutron) {
        shapeCoefficients(shape);
        checkPoles(shape);
        volumeConservation(shape);
        // The Gauss–Hermite rule of the spectrum needs an even number of points.
        if (calc.basis.ILPUNH % 2 != 0) calc.basis.ILPUNH += 1;

        shape.centreOfMassShift = 0.0f;
        if (std::fabs(shape.BETA3) >= 1.0e-9f || std::fabs(shape.BETA5) >= 1.0e-9f) {
            centreOfMassOffset(shape);
        }

        const float hbarOmega0 = kOscillatorConstant * calc.basis.oscillatorFactor / std::pow(calc.nucleus.Af, kOneThird);
        oscillatorFrequencies(shape, hbarOmega0, hbarOmegaPerp, hbarOmegaZ);
    }
    shape.radiusScale = shape.volumeConstant * calc.ws.RO;
}

}  // namespace emass

// Volume conservation, centre of mass and oscillator quanta of a shape.
#include "woods_saxon/geometry_setup.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "woods_saxon/shape_setup.hpp"

namespace emass {
namespace {

// Moments of the uniformly filled shape r < R(x), by a fine rule of its own:
// integral over x of R(x)^p x^q.
double moment(const test::Betas& b, int p, int q) {
    constexpr int n = 96;
    double x[n], w[n];
    test::gaussLegendreRule(n, x, w);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += w[i] * std::pow(test::referenceRadius(b, x[i]), p) * std::pow(x[i], q);
    return sum;
}

struct Quanta {
    float perp = -1.0f, axial = -1.0f;
};

Quanta neutronPass(Calculation& calc, const test::Betas& b, int A) {
    test::setUpShape(calc, b, 82, A);
    calc.currentKind = Neutron;
    Quanta q;
    setupGeometry(calc, q.perp, q.axial);
    return q;
}

TEST(SetupGeometry, SphereKeepsUnitVolumeAndTheSphericalQuantum) {
    Calculation calc;
    const Quanta q = neutronPass(calc, {}, 216);
    EXPECT_FLOAT_EQ(calc.shape.volumeConstant, 1.0f);
    EXPECT_EQ(calc.shape.centreOfMassShift, 0.0f);
    EXPECT_FLOAT_EQ(calc.shape.radiusScale, calc.ws.RO);
    // 41 * 1.2 / 216^(1/3) = 8.2 MeV
    EXPECT_FLOAT_EQ(q.perp, 8.2f);
    EXPECT_FLOAT_EQ(q.axial, 8.2f);
    EXPECT_EQ(calc.basis.ILPUNH, 36);
    // A second pass finds ILPUNH even and leaves it.
    neutronPass(calc, {}, 216);
    EXPECT_EQ(calc.basis.ILPUNH, 36);
}

// For deformed shapes: c^3 * I3 = 2, the centre of mass (3/8) c^4 I4 / c and
// q^2 = <X^2> / <z^2>, each from moments integrated independently.
TEST(SetupGeometry, DeformedShapesConserveVolumeAndFollowTheirMoments) {
    const test::Betas shapes[] = {
        {0.3}, {-0.3}, {0.25, 0.12, 0.08, 0.04, -0.02}, {0.6, 0.0, 0.15, 0.0, 0.03}, {0.1, -0.2}};
    for (const test::Betas& b : shapes) {
        Calculation calc;
        const Quanta q = neutronPass(calc, b, 208);
        const double c = calc.shape.volumeConstant;
        EXPECT_NEAR(c * c * c * moment(b, 3, 0), 2.0, 2e-6) << b.b2;
        const double shift = 0.375 * std::pow(c, 3) * moment(b, 4, 1);
        EXPECT_NEAR(calc.shape.centreOfMassShift, shift, 2e-7) << b.b2;
        const double ratio2 = (moment(b, 5, 0) - moment(b, 5, 2)) / (2.0 * moment(b, 5, 2));
        EXPECT_NEAR(q.axial / q.perp, std::sqrt(ratio2), 2e-6) << b.b2;
        const double omega0 = 41.0 * 1.2 / std::cbrt(208.0);
        EXPECT_NEAR(double(q.perp) * q.perp * q.axial, omega0 * omega0 * omega0, 1e-5 * omega0 * omega0 * omega0);
        EXPECT_FLOAT_EQ(calc.shape.radiusScale, calc.shape.volumeConstant * calc.ws.RO);
    }
}

TEST(SetupGeometry, ProlateShapesHaveTheSmallerAxialQuantumOblateTheLarger) {
    Calculation prolate, oblate;
    const Quanta p = neutronPass(prolate, {0.3}, 208);
    const Quanta o = neutronPass(oblate, {-0.3}, 208);
    EXPECT_LT(p.axial, p.perp);
    EXPECT_GT(o.axial, o.perp);
}

TEST(SetupGeometry, EvenShapesGetAnExactlyZeroCentreOfMass) {
    Calculation calc;
    calc.shape.centreOfMassShift = 0.5f;
    neutronPass(calc, {0.4, 0.0, 0.1, 0.0, 0.05}, 208);
    EXPECT_EQ(calc.shape.centreOfMassShift, 0.0f);
}

// A proton-kind pass keeps the neutron-pass geometry and quanta and only
// rescales the radius with its own RO.
TEST(SetupGeometry, ProtonPassOnlyRefreshesTheRadiusScale) {
    Calculation calc;
    const Quanta n = neutronPass(calc, {0.25, 0.1}, 208);
    const NuclearShape before = calc.shape;
    calc.currentKind = Proton;
    calc.ws.RO = 7.5f;
    calc.shape.BETA2 = 0.0f;  // a pass never changes the shape in between; the coefficients must stay
    Quanta p{123.0f, 456.0f};
    setupGeometry(calc, p.perp, p.axial);
    EXPECT_EQ(p.perp, 123.0f);
    EXPECT_EQ(p.axial, 456.0f);
    EXPECT_EQ(calc.shape.volumeConstant, before.volumeConstant);
    EXPECT_EQ(calc.shape.centreOfMassShift, before.centreOfMassShift);
    EXPECT_EQ(calc.shape.surfaceCoefficients, before.surfaceCoefficients);
    EXPECT_EQ(calc.shape.radiusScale, before.volumeConstant * 7.5f);
    EXPECT_NE(n.perp, 0.0f);
}

}  // namespace
}  // namespace emass

// The shape polynomial of the nuclear surface, its derivatives and the pole check.
#include "shape/surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/errors.hpp"
#include "shape/shape_reference.hpp"

namespace emass {
namespace {

// Fixtures and checks for the polynomial form of the surface radius. Deformations are narrowed to
// float and stored before shapeCoefficients runs, since the coefficients are derived from them;
// the tests then evaluate the radius and its derivatives from that prepared shape. Expected values
// come from exact sphere results, closed pole and equator values, and the double-precision
// harmonic sum. Shapes that must be refused are observed through the text of the StopError they
// raise.
NuclearShape shapeOf(const test::Betas& b) {
    NuclearShape s;
    s.BETA2 = static_cast<float>(b.b2);
    s.BETA3 = static_cast<float>(b.b3);
    s.BETA4 = static_cast<float>(b.b4);
    s.BETA5 = static_cast<float>(b.b5);
    s.BETA6 = static_cast<float>(b.b6);
    shapeCoefficients(s);
    return s;
}

// An empty result means f returned normally, so a stop that fails to occur shows up as a mismatch
// with the expected code. Other exception types pass through to the test framework.
std::string stopTextOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const StopError& e) {
        return e.stopText();
    }
    return "";
}

TEST(ShapeCoefficients, SphereIsTheUnitCircleWithTheAxisAtPlusMinusOne) {
    NuclearShape s = shapeOf({});
    EXPECT_EQ(s.surfaceCoefficients[0], 1.0f);
    for (int k = 1; k < 7; ++k) EXPECT_EQ(s.surfaceCoefficients[k], 0.0f) << k;
    for (float x : {-1.0f, -0.3f, 0.0f, 0.7f, 1.0f}) {
        EXPECT_EQ(surfaceRadius(s, x), 1.0f);
        EXPECT_EQ(surfaceRadiusSlope(s, x), 0.0f);
        EXPECT_EQ(surfaceRadiusCurvature(s, x), 0.0f);
    }
    // checkPoles stores the axis ends in the shape, so U1 and U2 may be read only after it.
    checkPoles(s);
    EXPECT_EQ(s.U1, -1.0f);
    EXPECT_EQ(s.U2, 1.0f);
}

TEST(ShapeCoefficients, QuadrupoleAndOctupoleValuesAtPolesAndEquator) {
    NuclearShape q = shapeOf({0.3});
    // At x = 1 the harmonic is 2 * sqrt(5 / (16 pi)) = 0.63078, giving 1 + 0.3 * 0.63078 =
    // 1.18923; at x = 0 it is -0.31539, giving 0.90538.
    EXPECT_NEAR(surfaceRadius(q, 1.0f), 1.18923494f, 2e-7);
    EXPECT_NEAR(surfaceRadius(q, -1.0f), 1.18923494f, 2e-7);
    EXPECT_NEAR(surfaceRadius(q, 0.0f), 0.90538253f, 2e-7);

    NuclearShape o = shapeOf({0.0, 0.2});
    checkPoles(o);
    EXPECT_NEAR(o.U2, 1.14927053f, 2e-7);
    // U1 is a signed coordinate, the negated radius at x = -1: the odd harmonic gives 1 - 0.2 *
    // 0.74635 = 0.85073 there.
    EXPECT_NEAR(o.U1, -0.85072947f, 2e-7);
    EXPECT_NEAR(surfaceRadius(o, 1.0f), o.U2, 2e-7);
    EXPECT_NEAR(-surfaceRadius(o, -1.0f), o.U1, 2e-7);
}

// The polynomial and its two derivatives against the harmonics themselves,
// for a shape with every coefficient present.
TEST(ShapeCoefficients, PolynomialAndDerivativesMatchTheHarmonicExpansion) {
    const test::Betas b{0.25, -0.12, 0.08, 0.05, -0.03};
    NuclearShape s = shapeOf(b);
    for (int i = 0; i <= 40; ++i) {
        const double x = -1.0 + i * 0.05;
        const double h = 1e-4;
        const double R = test::referenceRadius(b, x);
        const double R1 = (test::referenceRadius(b, x + h) - test::referenceRadius(b, x - h)) / (2 * h);
        // Central differences; at the end points they sample slightly beyond |x| = 1, which the
        // reference polynomial allows. Tolerances widen with the order of the derivative.
        const double R2 = (test::referenceRadius(b, x + h) - 2 * R + test::referenceRadius(b, x - h)) / (h * h);
        EXPECT_NEAR(surfaceRadius(s, static_cast<float>(x)), R, 1e-6) << x;
        EXPECT_NEAR(surfaceRadiusSlope(s, static_cast<float>(x)), R1, 1e-5) << x;
        EXPECT_NEAR(surfaceRadiusCurvature(s, static_cast<float>(x)), R2, 1e-3) << x;
    }
}

TEST(CheckPoles, ShapesThatMissTheAxisOnOneSideStop) {
    // BETA2 = -1.6 pulls both poles through the origin; a strong negative
    // octupole only the upper one.
    for (const test::Betas& b : {test::Betas{-1.6}, test::Betas{0.0, -1.5}, test::Betas{0.0, 1.5}}) {
        // Pole radii: 1 - 1.6 * 0.63078 = -0.009 for the quadrupole, 1 - 1.5 * 0.74635 = -0.12 at
        // one pole for either octupole sign.
        NuclearShape s = shapeOf(b);
        EXPECT_EQ(stopTextOf([&] { checkPoles(s); }), "ZERU1U2") << b.b2 << " " << b.b3;
    }
}

TEST(SurfaceRadius, SlightlyNegativeRadiusIsToleratedBelowMinusTenToMinusSevenStops) {
    NuclearShape s = shapeOf({});
    // With the other coefficients zero, the radius equals this constant at every x, so the limit
    // is probed exactly.
    s.surfaceCoefficients[0] = -5.0e-8f;
    EXPECT_EQ(surfaceRadius(s, 0.5f), -5.0e-8f);
    // The limit itself is still accepted; only values below it stop.
    s.surfaceCoefficients[0] = -1.0e-7f;
    EXPECT_EQ(surfaceRadius(s, 0.5f), -1.0e-7f);
    s.surfaceCoefficients[0] = -2.0e-7f;
    EXPECT_EQ(stopTextOf([&] { surfaceRadius(s, 0.5f); }), "RSURNEGA");
    // A real shape whose equator passes inside the origin.
    NuclearShape pinched = shapeOf({3.5});
    // The equator radius is 1 - 3.5 * 0.31539 = -0.10.
    EXPECT_EQ(stopTextOf([&] { surfaceRadius(pinched, 0.0f); }), "RSURNEGA");
}

}  // namespace
}  // namespace emass

// The polar-angle mesh, the signed distance to the surface and the central potential.
#include "geometry/surface_distance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "core/errors.hpp"
#include "shape/surface.hpp"
#include "woods_saxon/shape_setup.hpp"

namespace emass {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A context with the shape set up and its mesh built, as a pass of the
// microscopic driver leaves it.
void prepare(Calculation& calc, const test::Betas& b) {
    test::setUpShape(calc, b);
    calc.mesh.meshIntervals = 50;
    buildSurfaceMesh(calc.mesh, calc.shape);
}

// The signed distance of (z, rho) to the surface of the context's shape.
float distanceOf(const Calculation& calc, float z, float rho) {
    return surfaceDistance(calc.mesh, calc.shape, *calc.records, z, rho).distance;
}

// Signed distance times the volume constant by brute force: the smallest
// distance to the meridian curve R(theta) (cos theta, sin theta) over a fine
// grid of theta, refined by golden-section search around the best node.
double bruteForceDistance(const test::Betas& b, double lambda, double z, double rho) {
    auto d2 = [&](double t) {
        const double R = test::referenceRadius(b, std::cos(t));
        const double dz = R * std::cos(t) - z, dr = R * std::sin(t) - rho;
        return dz * dz + dr * dr;
    };
    constexpr int n = 4000;
    int best = 0;
    for (int i = 1; i <= n; ++i)
        if (d2(kPi * i / n) < d2(kPi * best / n)) best = i;
    double lo = kPi * std::max(best - 1, 0) / n, hi = kPi * std::min(best + 1, n) / n;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    for (int it = 0; it < 80; ++it) {
        const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        if (d2(m1) < d2(m2)) hi = m2; else lo = m1;
    }
    const double d = std::sqrt(d2(0.5 * (lo + hi)));
    const double r = std::hypot(z, rho);
    const bool inside = test::referenceRadius(b, z / r) >= r;
    return (inside ? -d : d) * lambda;
}

// The distance comes from D^2 = R (R - 2 r cos) + r^2 formed in single
// precision, whose terms of order max(1, r^2) cancel near the surface: the
// square of the distance is good to a few units of 1e-7 of that scale, and
// the sign is reliable wherever the distance is not of the size of that noise.
::testing::AssertionResult distanceMatches(double got, double expected, double r) {
    const double scale = std::max(1.0, r * r);
    const double squareError = std::fabs(got * got - expected * expected);
    if (squareError > 6e-7 * scale)
        return ::testing::AssertionFailure() << "got " << got << ", expected " << expected;
    if (std::fabs(expected) > 3e-3 * std::sqrt(scale) && std::signbit(got) != std::signbit(expected))
        return ::testing::AssertionFailure() << "sign: got " << got << ", expected " << expected;
    return ::testing::AssertionSuccess();
}

TEST(BuildSurfaceMesh, EndEntriesScanLimitAndSlopes) {
    Calculation sphere;
    prepare(sphere, {});
    const SurfaceMesh& m = sphere.mesh;
    EXPECT_EQ(m.scanLimit, 27);
    EXPECT_EQ(m.meshCos[0], -0.9999995f);
    EXPECT_EQ(m.meshCos[50], 0.9999995f);
    EXPECT_EQ(m.meshCos[0], -(1.0f - std::ldexp(1.0f, -21)));
    EXPECT_EQ(m.meshSin[0], -0.0009765625f);
    EXPECT_EQ(m.meshSin[50], -0.0009765625f);
    for (int i = 0; i <= 50; ++i) {
        EXPECT_EQ(m.meshRadius[i], 1.0f) << i;
        EXPECT_EQ(m.meshSlope[i], 0.0f) << i;
    }

    // Interior entries follow theta_i = pi - (i - 1) pi / n; the slopes are dR/dtheta.
    const test::Betas b{0.3, 0.1, 0.05, 0.02};
    Calculation deformed;
    prepare(deformed, b);
    const SurfaceMesh& d = deformed.mesh;
    EXPECT_EQ(d.scanLimit, 51);
    for (int i = 2; i <= 50; ++i) {
        const double theta = kPi - (i - 1) * kPi / 50;
        const double h = 1e-5;
        const double slope =
            (test::referenceRadius(b, std::cos(theta + h)) - test::referenceRadius(b, std::cos(theta - h))) / (2 * h);
        // theta is accumulated in single precision, so it drifts by a few 1e-7.
        EXPECT_NEAR(d.meshCos[i - 1], std::cos(theta), 3e-6) << i;
        EXPECT_NEAR(d.meshSin[i - 1], std::sin(theta), 3e-6) << i;
        EXPECT_NEAR(d.meshRadius[i - 1], test::referenceRadius(b, std::cos(theta)), 2e-6) << i;
        EXPECT_NEAR(d.meshSlope[i - 1], slope, 2e-6) << i;
    }
    // The ends carry +2^-10 R'(-+0.9999995).
    EXPECT_EQ(d.meshSlope[0], 0.0009765625f * surfaceRadiusSlope(deformed.shape, -0.9999995f));
    EXPECT_EQ(d.meshSlope[50], 0.0009765625f * surfaceRadiusSlope(deformed.shape, 0.9999995f));
}

// For the sphere the distance is r - 1 everywhere, with either scan (half or full).
TEST(SurfaceDistance, SphereGivesRadiusMinusOne) {
    const std::vector<std::pair<float, float>> points = {
        {0.0f, 0.3f},   {-0.4f, 0.2f}, {0.4f, 0.2f},   {0.7f, 0.7f},   {-0.7f, 0.7f}, {0.0f, 1.0f},
        {-2.0f, 0.01f}, {2.0f, 0.01f}, {0.0f, 1.5f},   {-1.0f, 2.0f},  {3.0f, 4.0f},  {-0.001f, 0.002f},
        {0.99f, 1e-3f}, {-30.0f, 40.0f}, {60.0f, 80.0f}};
    for (ReflectionSymmetry symmetry : {ReflectionSymmetry::Symmetric, ReflectionSymmetry::Asymmetric}) {
        Calculation calc;
        test::setUpShape(calc, {});
        calc.shape.reflectionSymmetry = symmetry;
        buildSurfaceMesh(calc.mesh, calc.shape);
        for (auto [z, rho] : points) {
            const double r = std::hypot(double(z), double(rho));
            const float d = distanceOf(calc, z, rho);
            EXPECT_TRUE(distanceMatches(d, r - 1.0, r)) << z << " " << rho << " parity blocks " << parityBlocks(symmetry);
        }
    }
}

TEST(SurfaceDistance, PointOnTheSurfaceCountsAsInside) {
    Calculation calc;
    prepare(calc, {});
    EXPECT_TRUE(std::signbit(distanceOf(calc, 0.0f, 1.0f)));
    EXPECT_LE(distanceOf(calc, 0.0f, 1.0f), 0.0f);
}

// Deformed shapes, with and without reflection symmetry, against the brute-force minimum.
TEST(SurfaceDistance, DeformedShapesMatchTheBruteForceMinimum) {
    const test::Betas shapes[] = {
        {0.3, 0.0, 0.1}, {-0.25, 0.0, 0.05, 0.0, 0.02}, {0.25, 0.15, 0.05, 0.04, 0.01}, {0.6, 0.0, 0.15}};
    for (const test::Betas& b : shapes) {
        Calculation calc;
        prepare(calc, b);
        const double lambda = calc.shape.volumeConstant;
        for (double z = -2.0; z <= 2.0; z += 0.125) {
            for (double rho : {0.01, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.05, 1.2, 1.5, 2.0}) {
                const double expected = bruteForceDistance(b, lambda, z, rho);
                const double got = distanceOf(calc, static_cast<float>(z), static_cast<float>(rho));
                EXPECT_TRUE(distanceMatches(got, expected, std::hypot(z, rho))) << "shape " << b.b2 << "," << b.b3 << " at " << z << "," << rho;
            }
        }
    }
}

// A reflection-symmetric shape scanned on its lower half gives what the full scan gives.
TEST(SurfaceDistance, HalfScanOfSymmetricShapeEqualsFullScan) {
    Calculation half, full;
    prepare(half, {0.4, 0.0, 0.12, 0.0, -0.03});
    prepare(full, {0.4, 0.0, 0.12, 0.0, -0.03});
    full.shape.reflectionSymmetry = ReflectionSymmetry::Asymmetric;
    buildSurfaceMesh(full.mesh, full.shape);
    ASSERT_EQ(half.mesh.scanLimit, 27);
    ASSERT_EQ(full.mesh.scanLimit, 51);
    for (float z = -1.6f; z <= 1.6f; z += 0.2f) {
        for (float rho : {0.05f, 0.4f, 0.8f, 1.3f}) {
            EXPECT_TRUE(distanceMatches(distanceOf(half, z, rho), distanceOf(full, z, rho), 1.0))
                << z << " " << rho;
            EXPECT_EQ(distanceOf(half, z, rho), distanceOf(half, -z, rho));
        }
    }
}

// Without a scan (M < 2) the search keeps its starting square distance
// 10000; so does a point further than 100 from every surface point.
TEST(SurfaceDistance, NoScanOrFarPointGivesHundredTimesTheVolumeConstant) {
    Calculation calc;
    prepare(calc, {0.3});
    EXPECT_EQ(distanceOf(calc, 600.0f, 800.0f), 100.0f * calc.shape.volumeConstant);
    calc.mesh.scanLimit = 1;
    const float lambda = calc.shape.volumeConstant;
    EXPECT_EQ(distanceOf(calc, 0.1f, 0.2f), -100.0f * lambda);
    EXPECT_EQ(distanceOf(calc, 1.5f, 1.0f), 100.0f * lambda);
}

// A table entry whose F does not match the surface creates a bracket in
// which F does not change sign: the search stops after noting why.
TEST(SurfaceDistance, BracketWithoutSignChangeStops) {
    Calculation calc;
    prepare(calc, {});
    calc.shape.reflectionSymmetry = ReflectionSymmetry::Asymmetric;
    buildSurfaceMesh(calc.mesh, calc.shape);
    calc.mesh.meshSlope[36] = 10.0f;  // entry 37, near theta = 0.28 pi, far from the minimum at 0.75 pi
    try {
        distanceOf(calc, -0.5f, 0.5f);
        FAIL() << "no stop";
    } catch (const StopError& e) {
        EXPECT_EQ(e.stopText(), "BISEC");
    }
    EXPECT_EQ(calc.ownRecords.events, std::vector<CalculationEvent>{BisectionOutOfRange{}});
}

}  // namespace
}  // namespace emass

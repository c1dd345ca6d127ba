// The elliptic integrals, the 32-point rule and the Coulomb potential of the
// uniformly charged deformed nucleus.
#include "geometry/coulomb.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "woods_saxon/shape_setup.hpp"
#include "shape/surface.hpp"

namespace emass {
namespace {

constexpr double kPi = 3.14159265358979323846;

// K(k) and E(k) by the arithmetic-geometric mean, for comparison.
void agmEllipticKE(double k, double& K, double& E) {
    double a = 1.0, b = std::sqrt(1.0 - k * k), c = k;
    double sum = 0.5 * c * c, power = 0.5;
    for (int n = 1; n < 40 && std::fabs(c) > 1e-17; ++n) {
        const double an = 0.5 * (a + b);
        c = 0.5 * (a - b);
        b = std::sqrt(a * b);
        a = an;
        power *= 2.0;
        sum += power * c * c;
    }
    K = kPi / (2.0 * a);
    E = K * (1.0 - sum);
}

TEST(CompleteElliptic, KnownValuesAndTheLimits) {
    EXPECT_NEAR(completeElliptic(0.5, 1.0, 1.0).value, 1.6857503548, 1e-9);
    EXPECT_NEAR(completeElliptic(0.5, 1.0, 0.75).value, 1.4674622093, 1e-9);
    // k = 0: no iteration, (a + b) pi / 4.
    EXPECT_NEAR(completeElliptic(0.0, 1.0, 1.0).value, kPi / 2.0, 1e-14);
    EXPECT_NEAR(completeElliptic(0.0, 2.0, 3.0).value, 5.0 * kPi / 4.0, 1e-14);
    // k = 1: the infinite K stands as 1e33; E(1) = a.
    EXPECT_EQ(completeElliptic(1.0, 1.0, 1.0).value, 1.0e33);
    EXPECT_EQ(completeElliptic(1.0, 1.0, 0.0).value, 1.0);
    EXPECT_EQ(completeElliptic(1.0, 1.0, -0.5).value, -1.0e33);
    EXPECT_EQ(completeElliptic(1.0, 1.0, 1.0).flag, 0);
    // k > 1: undefined, flagged.
    const EllipticResult beyond = completeElliptic(1.2, 1.0, 1.0);
    EXPECT_EQ(beyond.flag, 1);
    EXPECT_TRUE(std::isnan(beyond.value));
}

TEST(CompleteElliptic, AgreesWithTheArithmeticGeometricMean) {
    for (double k : {0.05, 0.3, 0.7, 0.9, 0.99, 0.9999, 0.99999999}) {
        double K, E;
        agmEllipticKE(k, K, E);
        const EllipticResult k1 = completeElliptic(k, 1.0, 1.0);
        const EllipticResult e1 = completeElliptic(k, 1.0, 1.0 - k * k);
        EXPECT_EQ(k1.flag, 0);
        EXPECT_NEAR(k1.value, K, 1e-9 * K) << k;
        EXPECT_NEAR(e1.value, E, 1e-9) << k;
        // General (a, b): a K_c + b K_s with K_c + K_s = K and K_c - (1 - k^2) K_s = E.
        const double Ks = (K - E) / (k * k);
        const double Kc = K - Ks;
        EXPECT_NEAR(completeElliptic(k, 0.4, -1.3).value, 0.4 * Kc - 1.3 * Ks, 1e-8 * K) << k;
    }
}

TEST(GaussLegendre32, IntegratesPolynomialsAndSmoothFunctions) {
    EXPECT_NEAR(gaussLegendre32(0.0, 1.0, [](double x) { return std::pow(x, 30); }), 1.0 / 31.0, 1e-9);
    EXPECT_NEAR(gaussLegendre32(-2.0, 3.0, [](double x) { return 3 * x * x - x; }), 35.0 - 2.5, 1e-9 * 32.5);
    EXPECT_NEAR(gaussLegendre32(0.0, kPi, [](double x) { return std::sin(x); }), 2.0, 1e-9);
}

// -G * 3/(4 pi) for the unit sphere: (3 - r^2) / 2 inside, 1 / r outside.
TEST(PotentialIntegral, SphereInsideAndOutside) {
    Calculation calc;
    test::setUpShape(calc, {});
    for (double r : {0.05, 0.3, 0.6, 0.85, 1.2, 1.6, 2.5, 6.0}) {
        for (double angle : {0.02, 0.7, 1.5707963, 2.4, 3.1}) {
            const double G = potentialIntegral(calc.coulombNodes, calc.shape, std::sin(angle), std::cos(angle), r);
            const double expected = r < 1.0 ? (3.0 - r * r) / 2.0 : 1.0 / r;
            EXPECT_NEAR(-G * 0.23873243, expected, 2e-5) << r << " " << angle;
        }
    }
}

TEST(CoulombPotential, UniformlyChargedSphere) {
    Calculation calc;
    test::setUpShape(calc, {}, 83, 208, 7.0f);
    const double scale = 82 * 1.4399782 / 7.0;
    EXPECT_NEAR(coulombPotential(calc.coulombNodes, calc.shape, calc.nucleus.Zf, calc.ws.RO, 0.3f, 0.4f), scale * (3.0 - 0.25) / 2.0, 1e-4 * scale);
    EXPECT_NEAR(coulombPotential(calc.coulombNodes, calc.shape, calc.nucleus.Zf, calc.ws.RO, -1.2f, 1.6f), scale / 2.0, 1e-4 * scale);
    EXPECT_NEAR(coulombPotential(calc.coulombNodes, calc.shape, calc.nucleus.Zf, calc.ws.RO, 0.0f, 1e-3f), scale * 1.5, 1e-4 * scale);
}

// An observer on the surface, at the polar angle of a node of the rule, meets
// the ring that passes through it: the kernel takes its limit there, and the
// potential is the surface value of the sphere.
TEST(PotentialIntegral, ObserverOnTheSurfaceAtANodeAngle) {
    Calculation calc;
    test::setUpShape(calc, {});
    const double h = 3.1415926536 / 2.0, d = 3.1415926536;
    for (int j : {0, 3, 9, 15}) {
        for (double sign : {1.0, -1.0}) {
            const double node = h + sign * d * kGaussLegendre32Node[j];
            const double G = potentialIntegral(calc.coulombNodes, calc.shape, std::sin(node), std::cos(node), 1.0);
            EXPECT_TRUE(std::isfinite(coulombKernel(calc.shape, observerPoint(std::sin(node), std::cos(node), 1.0), node))) << j;
            EXPECT_TRUE(std::isfinite(G)) << j;
            EXPECT_NEAR(-G * 0.23873243, 1.0, 5e-5) << j << " " << sign;
        }
    }
}

// Phi(x) = integral over the body r' < R(theta') of 1 / |x - x'|, by brute force.
// Inside a star-shaped body, from the observer: the integral over directions
// of half the squared distance to the surface along each ray.
double volumeIntegralInside(const test::Betas& b, double z, double rho) {
    constexpr int nA = 64, nB = 64;
    double xa[nA], wa[nA];
    test::gaussLegendreRule(nA, xa, wa);
    double sum = 0.0;
    for (int i = 0; i < nA; ++i) {
        const double ca = xa[i], sa = std::sqrt(1.0 - ca * ca);
        for (int j = 0; j < nB; ++j) {
            const double beta = 2.0 * kPi * (j + 0.5) / nB;
            const double nx = sa * std::cos(beta), ny = sa * std::sin(beta), nz = ca;
            auto outside = [&](double s) {
                const double px = rho + s * nx, py = s * ny, pz = z + s * nz;
                const double r = std::sqrt(px * px + py * py + pz * pz);
                return r > test::referenceRadius(b, pz / r);
            };
            double lo = 0.0, hi = 4.0;
            for (int it = 0; it < 60; ++it) {
                const double mid = 0.5 * (lo + hi);
                (outside(mid) ? hi : lo) = mid;
            }
            const double s = 0.5 * (lo + hi);
            sum += wa[i] * (2.0 * kPi / nB) * 0.5 * s * s;
        }
    }
    return sum;
}

// Outside, well away from the body: a product rule in spherical coordinates
// about the origin.
double volumeIntegralOutside(const test::Betas& b, double z, double rho) {
    constexpr int nT = 48, nR = 24, nP = 48;
    double xt[nT], wt[nT], xr[nR], wr[nR];
    test::gaussLegendreRule(nT, xt, wt);
    test::gaussLegendreRule(nR, xr, wr);
    double sum = 0.0;
    for (int i = 0; i < nT; ++i) {
        const double c = xt[i], s = std::sqrt(1.0 - c * c);
        const double R = test::referenceRadius(b, c);
        for (int k = 0; k < nR; ++k) {
            const double r = 0.5 * R * (xr[k] + 1.0);
            for (int j = 0; j < nP; ++j) {
                const double phi = 2.0 * kPi * (j + 0.5) / nP;
                const double dx = r * s * std::cos(phi) - rho, dy = r * s * std::sin(phi), dz = r * c - z;
                sum += wt[i] * 0.5 * R * wr[k] * (2.0 * kPi / nP) * r * r / std::sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
    }
    return sum;
}

TEST(PotentialIntegral, DeformedShapesMatchTheBruteForceVolumeIntegral) {
    struct Case {
        test::Betas b;
        double z, rho;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{0.3, 0.0, 0.1}, 0.2, 0.3, true},        {{0.3, 0.0, 0.1}, -0.9, 0.15, true},
        {{0.3, 0.0, 0.1}, 0.1, 2.2, false},       {{0.3, 0.0, 0.1}, -2.5, 0.4, false},
        {{0.25, 0.15, 0.05, 0.04}, 0.5, 0.4, true}, {{0.25, 0.15, 0.05, 0.04}, -0.6, 0.2, true},
        {{0.25, 0.15, 0.05, 0.04}, 2.4, 0.5, false}, {{-0.2, 0.0, 0.05}, 0.0, 0.9, true},
        {{-0.2, 0.0, 0.05}, 1.5, 1.5, false}};
    for (const Case& c : cases) {
        Calculation calc;
        test::setUpShape(calc, c.b);
        const double r = std::hypot(c.z, c.rho);
        const double G = potentialIntegral(calc.coulombNodes, calc.shape, c.rho / r, c.z / r, r);
        const double phi = c.inside ? volumeIntegralInside(c.b, c.z, c.rho) : volumeIntegralOutside(c.b, c.z, c.rho);
        EXPECT_NEAR(-G, phi, 5e-6 * phi) << c.b.b2 << "," << c.b.b3 << " at " << c.z << "," << c.rho;
    }
}

// The integral reuses the surface at its nodes while the shape stays the
// same: one context that goes from shape to shape and back gives, bit for
// bit, the rule applied to the kernel in a fresh context of each shape.
TEST(PotentialIntegral, SurfaceAtTheNodesFollowsTheShape) {
    const std::vector<test::Betas> shapes = {{0.3, 0.0, 0.1}, {0.25, 0.15, 0.05, 0.04}, {0.3, 0.0, 0.1}, {}};
    // Inside, near and outside the surface, on the axis and off it: the
    // kernel runs its elliptic iteration for a different number of steps at
    // each node, and the sums must not depend on how the nodes are grouped.
    std::vector<std::array<double, 2>> points = {{0.2, 0.3}, {-0.9, 0.15}, {2.4, 0.5}};
    for (double z = -1.5; z <= 1.5; z += 0.375) {
        for (double rho : {0.0, 0.05, 0.4, 0.85, 1.2}) {
            if (z != 0.0 || rho != 0.0) points.push_back({z, rho});
        }
    }
    Calculation reused;
    for (const test::Betas& b : shapes) {
        test::setUpShape(reused, b);
        Calculation fresh;
        test::setUpShape(fresh, b);
        for (const auto& p : points) {
            const double r = std::hypot(p[0], p[1]);
            const double G = potentialIntegral(reused.coulombNodes, reused.shape, p[1] / r, p[0] / r, r);
            const ObserverPoint observer = observerPoint(p[1] / r, p[0] / r, r);
            const double direct = gaussLegendre32(
                0.0, 3.1415926536, [&](double t) { return coulombKernel(fresh.shape, observer, t); });
            EXPECT_EQ(G, direct) << b.b2 << "," << b.b3 << " at " << p[0] << "," << p[1];
        }
    }
}

// The potential keeps the integrals of the points of a shape: a context that
// goes through the mesh points of a shape for one proton number, then of
// another shape, then back with the mirror's proton number (and points
// given as -0 and +0, and many more points than it keeps), gives bit for bit
// what a fresh context gives each time.
TEST(CoulombPotential, KeptIntegralsGiveTheValuesOfAFreshContext) {
    const std::vector<test::Betas> shapes = {{0.3, 0.0, 0.1}, {0.25, 0.15, 0.05, 0.04}, {0.3, 0.0, 0.1}};
    const float protonNumbers[] = {82.0f, 82.0f, 126.0f};
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 60; ++i) {
        for (int k = 0; k < 40; ++k) points.emplace_back(-2.0f + 0.07f * static_cast<float>(k), 0.05f + 0.04f * static_cast<float>(i));
    }
    points.emplace_back(-0.0f, 0.3f);
    points.emplace_back(0.0f, 0.3f);
    Calculation reused;
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        test::setUpShape(reused, shapes[s]);
        // A context set up for the shape and never asked for a point: each
        // point is computed with a copy of its nodes as they stand, which
        // has kept nothing (a copy rather than a whole context per point,
        // whose megabyte of spectrum tables the sanitizer builds take
        // minutes to allocate 14 000 times).
        Calculation setUp;
        test::setUpShape(setUp, shapes[s]);
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [z, rho] : points) {
                CoulombSurfaceNodes fresh = setUp.coulombNodes;
                const float kept = coulombPotential(reused.coulombNodes, reused.shape, protonNumbers[s], 7.1f, z, rho);
                const float direct = coulombPotential(fresh, setUp.shape, protonNumbers[s], 7.1f, z, rho);
                ASSERT_EQ(std::bit_cast<unsigned>(kept), std::bit_cast<unsigned>(direct))
                    << "shape " << s << " pass " << pass << " at " << z << "," << rho;
            }
        }
    }
}

// The potential in MeV: (Z - 1) 3/(4 pi) lambda^2 e^2 / RO times the volume integral.
TEST(CoulombPotential, DeformedShapeCarriesTheVolumeConstantSquared) {
    const test::Betas b{0.4, 0.1, 0.1};
    Calculation calc;
    test::setUpShape(calc, b, 92, 236, 7.3f);
    const double lambda = calc.shape.volumeConstant;
    ASSERT_GT(std::fabs(lambda - 1.0), 1e-3);
    const double phi = volumeIntegralInside(b, 0.3, 0.2);
    const double expected = 91 * 3.0 / (4.0 * kPi) * lambda * lambda * 1.4399782 / 7.3 * phi;
    EXPECT_NEAR(coulombPotential(calc.coulombNodes, calc.shape, calc.nucleus.Zf, calc.ws.RO, 0.3f, 0.2f), expected, 2e-5 * expected);
}

}  // namespace
}  // namespace emass

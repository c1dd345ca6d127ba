// Shell correction from the smoothed level density: the smoothing width,
// spectra whose answer follows by hand from the Euler–Maclaurin formula,
// the Newton iteration's exits and the accepted particle numbers.
#include "numeric/shell_correction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/errors.hpp"

namespace {

using emass::kShellCorrectionLevels;

// Levels e_j = e(j - 1/2), j = 1 .. 272.
std::vector<float> levelsFrom(const std::function<double(double)>& e) {
    std::vector<float> levels(kShellCorrectionLevels);
    for (int j = 1; j <= kShellCorrectionLevels; ++j) levels[j - 1] = static_cast<float>(e(j - 0.5));
    return levels;
}

TEST(ShellCorrection, SmoothingWidthUsesTheExponentPoint3333) {
    // 216^0.3333 = 5.99892 and 64^0.3333 = 3.99945, not 6 and 4.
    EXPECT_NEAR(emass::smoothingWidth(216), 8.2015f, 1e-4f);
    EXPECT_NEAR(emass::smoothingWidth(64), 12.3017f, 1e-4f);
    EXPECT_GT(emass::smoothingWidth(216) - 8.2f, 1e-3f);
}

// For levels e_j = e(j - 1/2) with e(t) at most quadratic and dense on the
// scale of the smoothing width, the smoothed count at lambda is t(lambda)
// (the curvature correction reproduces a smooth density), and the
// Euler–Maclaurin formula gives the difference of the sharp and smoothed
// sums from the top of the filled levels alone:
//   even n = 2h:   dE = -e'(h)/12
//   odd  n = 2h+1: dE = -e'(h)/12 + e(h + 1/2) - e(h + 1/4) - e''/96
// (for equal spacing D: -D/12 and +D/6).
TEST(ShellCorrection, SmoothSpectraGiveTheEulerMaclaurinDifference) {
    struct Case {
        const char* name;
        int A;
        double a, b, c;  // e(t) = a + b t + c t^2
        int n;
    };
    const std::vector<Case> cases = {
        // Fermi levels near 0 MeV keep the single-precision sums small.
        {"equal spacing, even", 216, -60.0, 1.0, 0.0, 120},
        {"equal spacing, odd", 216, -60.0, 1.0, 0.0, 121},
        {"equal spacing, wide smoothing, even", 64, -120.0, 2.0, 0.0, 120},
        {"equal spacing, wide smoothing, odd", 64, -120.0, 2.0, 0.0, 119},
        {"growing spacing, even", 216, -52.32, 0.8, 0.0012, 120},
        {"growing spacing, odd", 216, -52.32, 0.8, 0.0012, 121},
    };
    for (const Case& c : cases) {
        const auto e = [&](double t) { return c.a + c.b * t + c.c * t * t; };
        const std::vector<float> levels = levelsFrom(e);
        const emass::ShellCorrectionResult r = emass::levelShellCorrectionDetailed(c.A, c.n, levels.data());
        const int h = c.n / 2;
        const double slope = c.b + 2.0 * c.c * h;
        const double expected = c.n % 2 == 0
                                    ? -slope / 12.0
                                    : -slope / 12.0 + e(h + 0.5) - e(h + 0.25) - 2.0 * c.c / 96.0;
        EXPECT_TRUE(r.converged) << c.name;
        // Sums of some thousand MeV in single precision carry a few 1e-3 MeV.
        EXPECT_NEAR(r.value, expected, 5e-3) << c.name;
        // The Fermi level of the smoothed density: where t(lambda) = n/2.
        EXPECT_NEAR(r.smoothedFermiLevel, e(c.n / 2.0), 2e-3) << c.name;
    }
}

TEST(ShellCorrection, EqualSpacingExitsOnTheFirstPassForEvenNAndTheSecondForOddN) {
    // The midpoint of the last filled and first empty level is already the
    // smoothed Fermi level; for odd n it is half a level too low, and the
    // smoothed density, exactly one level per spacing, lets one Newton step
    // reach it.
    const std::vector<float> levels = levelsFrom([](double t) { return -100.0 + 1.0 * t; });
    const emass::ShellCorrectionResult even = emass::levelShellCorrectionDetailed(216, 200, levels.data());
    EXPECT_EQ(even.passes, 1);
    EXPECT_EQ(even.smoothedFermiLevel, (levels[99] + levels[100]) / 2.0f);
    const emass::ShellCorrectionResult odd = emass::levelShellCorrectionDetailed(216, 201, levels.data());
    EXPECT_EQ(odd.passes, 2);
    EXPECT_NEAR(odd.smoothedFermiLevel, levels[100], 1e-3f);
}

TEST(ShellCorrection, VanishingSmoothedDensityEndsTheIterationWithTheLastPass) {
    // One level far below, the rest far above: at the start value every
    // Gaussian underflows, so the count is exactly 1 and its derivative 0.
    // n = 3 asks for 1.5; a Newton step would divide by zero.
    std::vector<float> levels(kShellCorrectionLevels, 1000.0f);
    levels[0] = -1000.0f;
    const emass::ShellCorrectionResult r = emass::levelShellCorrectionDetailed(216, 3, levels.data());
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.passes, 1);
    EXPECT_EQ(r.smoothedFermiLevel, 0.0f);
    EXPECT_EQ(r.smoothedCount, 1.0f);
    // Sharp sum 2(-1000) + 1000, smoothed sum -1000.
    EXPECT_EQ(r.value, 1000.0f);
    EXPECT_EQ(emass::levelShellCorrection(216, 3, levels.data()), 1000.0f);
}

TEST(ShellCorrection, NewtonCycleStopsAtThePassLimit) {
    // Two degenerate groups, 15 levels at -5 MeV and 257 at +5 MeV, n = 20:
    // the smoothed occupation overshoots and Newton alternates between
    // lambda near -9 and -3 MeV without reaching the count 10.
    std::vector<float> levels(kShellCorrectionLevels, 5.0f);
    for (int j = 0; j < 15; ++j) levels[j] = -5.0f;
    const emass::ShellCorrectionResult r = emass::levelShellCorrectionDetailed(216, 20, levels.data());
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.passes, emass::kShellCorrectionPassLimit);
    EXPECT_GT(std::fabs(r.smoothedCount - 10.0f), 0.5f);
    EXPECT_TRUE(std::isfinite(r.value));
}

TEST(ShellCorrection, ParticleNumbersOutsideTheLevelListAreRejected) {
    const std::vector<float> levels = levelsFrom([](double t) { return -50.0 + 0.5 * t; });
    for (int n : {-4, 0, 1, 543, 600}) {
        EXPECT_THROW(emass::levelShellCorrection(216, n, levels.data()), emass::StopError) << "n = " << n;
    }
    try {
        emass::levelShellCorrection(216, 1, levels.data());
    } catch (const emass::StopError& error) {
        EXPECT_NE(error.stopText().find("PARTICLE NUMBER 1"), std::string::npos) << error.stopText();
    }
    // The ends of the range use e_1, e_2 and e_271, e_272.
    for (int n : {2, 3, 541, 542}) {
        EXPECT_TRUE(std::isfinite(emass::levelShellCorrection(216, n, levels.data()))) << "n = " << n;
    }
}

}  // namespace

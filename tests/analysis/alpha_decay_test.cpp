// The partial alpha half-life of Royer's formula: its value worked by hand
// for one parent of each class, the error from Q, and measured half-lives of
// well-known emitters within the accuracy the paper states for its classes.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/alpha_decay.hpp"

namespace emass::analysis {
namespace {

TEST(AlphaDecay, FormulaByClass) {
    // log10 T = a + b A^(1/6) sqrt(Z) + c Z / sqrt(Q), e.g. 212Po:
    // -25.31 - 1.1629 * 2.44180 * 9.16515 + 1.5864 * 84 / 2.99235 = -6.8032.
    const struct {
        long long Z, A;
        double Q, log10T;
    } cases[] = {
        {84, 212, 8.954195, -6.8032},  // even-even
        {94, 239, 5.24452, 12.1730},   // Z even, N odd
        {95, 241, 5.63781, 10.2415},   // Z odd, N even
        {83, 212, 6.20726, 2.2970},    // odd-odd
    };
    for (const auto& c : cases) {
        const auto t = log10AlphaHalfLife(c.Z, c.A, c.Q);
        ASSERT_TRUE(t) << c.A;
        EXPECT_NEAR(*t, c.log10T, 5e-4) << c.A;
    }
    EXPECT_FALSE(log10AlphaHalfLife(84, 212, 0.0));
    EXPECT_FALSE(log10AlphaHalfLife(84, 212, -1.2));
    EXPECT_FALSE(log10AlphaHalfLife(84, 212, std::nan("")));
}

TEST(AlphaDecay, ErrorFromTheUncertaintyOfQ) {
    const double Q = 8.954195, sigma = 0.02, h = 1e-6;
    const double slope = (*log10AlphaHalfLife(84, 212, Q + h) - *log10AlphaHalfLife(84, 212, Q - h)) / (2 * h);
    EXPECT_NEAR(*log10AlphaHalfLifeError(84, 212, Q, sigma), std::fabs(slope) * sigma, 1e-7);
    EXPECT_NEAR(*log10AlphaHalfLifeError(84, 212, Q, -sigma), std::fabs(slope) * sigma, 1e-7);
    EXPECT_FALSE(log10AlphaHalfLifeError(84, 212, -1.0, sigma));
}

TEST(AlphaDecay, MeasuredEvenEvenAndOddAEmitters) {
    // NUBASE2020 half-lives (a year of 365.2422 d) and the 2020 Q-values;
    // the paper gives rms deviations of 0.285 (even-even), 0.39 and 0.36
    // (odd A) in log10 T.
    const double year = 365.2422 * 86400.0;
    const struct {
        long long Z, A;
        double Q, halfLife;
    } cases[] = {
        {84, 212, 8.954195, 294.4e-9}, {88, 226, 4.87063, 1600 * year}, {92, 238, 4.2697, 4.468e9 * year},
        {94, 239, 5.24452, 24110 * year}, {95, 241, 5.63781, 432.6 * year},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(*log10AlphaHalfLife(c.Z, c.A, c.Q), std::log10(c.halfLife), 0.45) << c.A;
    }
}

}  // namespace
}  // namespace emass::analysis

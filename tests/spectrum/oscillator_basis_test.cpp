// The oscillator basis of a block: its states, their order, the stops, and
// the recurrences and normalisation tables of the basis functions.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "core/errors.hpp"
#include "spectrum/oscillator_basis.hpp"

namespace emass {
namespace {

// Fills one BlockBasis after another through blockBasis, for each chosen 2 Omega, parity index q
// and NMAX, and checks the count it returns and the quantum numbers it leaves in the state arrays.
// The two helpers feed the block tests: one sums counts over a whole basis, the other turns a
// StopError into its text. A BlockBasis is refilled by each call, so its arrays must be read
// before the next one. The polynomial and normalisation tests stand apart and compare the tables
// with closed forms. The constant below lies far above any oscillator energy reached here, so NMAX
// alone limits the basis.
constexpr float kNoCutOff = 1.0e9f;

struct BlockCounts {
    int visited = 0;
    int empty = 0;
    int states = 0;
    int largest = 0;
};

// Visits each odd 2 Omega from 1 to 2 NMAX + 1, that is NMAX + 1 values, once per parity block.
// For NMAX 19 this gives 20 blocks without parity and 40 with it. An empty block still counts as
// visited.
BlockCounts countBlocks(int NMAX, ReflectionSymmetry reflectionSymmetry, float cutOff = kNoCutOff) {
    BlockBasis basis;
    BlockCounts counts;
    for (int twoOmega = 1; twoOmega <= 2 * NMAX + 1; twoOmega += 2) {
        for (int q = 1; q <= parityBlocks(reflectionSymmetry); ++q) {
            ++counts.visited;
            const int n = blockBasis(basis, twoOmega, q, NMAX, reflectionSymmetry, cutOff, 7.0f, 9.0f);
            if (n == 0) ++counts.empty;
            counts.states += n;
            counts.largest = std::max(counts.largest, n);
        }
    }
    return counts;
}

// An empty result means that the block was built. Only StopError is caught; another exception
// escapes and fails the test.
std::string stopText(int NMAX, ReflectionSymmetry reflectionSymmetry, int twoOmega = 1, int q = 1,
                     float cutOff = kNoCutOff) {
    BlockBasis basis;
    try {
        blockBasis(basis, twoOmega, q, NMAX, reflectionSymmetry, cutOff, 7.0f, 9.0f);
    } catch (const StopError& e) {
        return e.stopText();
    }
    return "";
}

TEST(BlockBasis, CountsOfTheProductionBasis) {
    // NMAX 19 with parity conserved: 40 blocks, the positive-parity block of
    // Omega = 39/2 empty; without it 20 blocks. Either way every oscillator
    // state with Omega > 0 is in exactly one block: 20 * 21 * 22 / 6.
    const BlockCounts symmetric = countBlocks(19, ReflectionSymmetry::Symmetric);
    EXPECT_EQ(symmetric.visited, 40);
    EXPECT_EQ(symmetric.empty, 1);
    EXPECT_EQ(symmetric.states, 1540);
    EXPECT_EQ(symmetric.largest, 110);

    const BlockCounts asymmetric = countBlocks(19, ReflectionSymmetry::Asymmetric);
    EXPECT_EQ(asymmetric.visited, 20);
    EXPECT_EQ(asymmetric.empty, 0);
    EXPECT_EQ(asymmetric.states, 1540);
    EXPECT_EQ(asymmetric.largest, 210);

    BlockBasis basis;
    // For Omega = 1/2 a shell N contributes N + 1 states, Lambda 0 and 1 together. The odd shells
    // give 2 + 4 + ... + 20 = 110 and the even ones 1 + 3 + ... + 19 = 100, together the 210 of
    // the block without parity.
    EXPECT_EQ(blockBasis(basis, 1, 1, 19, ReflectionSymmetry::Symmetric, kNoCutOff, 7.0f, 9.0f), 110);  // N odd
    EXPECT_EQ(blockBasis(basis, 1, 2, 19, ReflectionSymmetry::Symmetric, kNoCutOff, 7.0f, 9.0f), 100);  // N even
    EXPECT_EQ(blockBasis(basis, 39, 2, 19, ReflectionSymmetry::Symmetric, kNoCutOff, 7.0f, 9.0f), 0);
}

TEST(BlockBasis, StatesAreOrderedBySpinThenNrhoThenNz) {
    BlockBasis basis;
    const int NMAX = 11;
    for (ReflectionSymmetry reflectionSymmetry : {ReflectionSymmetry::Asymmetric, ReflectionSymmetry::Symmetric}) {
        for (int twoOmega = 1; twoOmega <= 2 * NMAX + 1; twoOmega += 2) {
            for (int q = 1; q <= parityBlocks(reflectionSymmetry); ++q) {
                const int n = blockBasis(basis, twoOmega, q, NMAX, reflectionSymmetry, kNoCutOff, 7.0f, 9.0f);
                std::set<std::tuple<int, int, int>> seen;
                for (int k = 0; k < n; ++k) {
                    const int N = basis.stateN[k], nz = basis.stateNz[k], nr = basis.stateNrho[k];
                    // stateTwoSigma holds twice the spin projection, -1 or +1, so that 2 Lambda +
                    // s = 2 Omega stays in integers.
                    const int L = basis.stateLambda[k], s = basis.stateTwoSigma[k];
                    ASSERT_EQ(N, 2 * nr + L + nz);
                    ASSERT_EQ(2 * L + s, twoOmega);
                    ASSERT_LE(N, NMAX);
                    if (reflectionSymmetry == ReflectionSymmetry::Symmetric) {
                        // Parity index 2 takes the even N and index 1 the odd N; without
                        // reflection symmetry q is 1 and both kinds share the block.
                        ASSERT_EQ(N % 2 == 0, q == 2);
                    }
                    // stateIndex counts positions from 1 while the state arrays start at 0, hence
                    // the k + 1.
                    ASSERT_EQ(basis.stateIndex(nr, nz, s), k + 1);
                    ASSERT_TRUE(seen.insert({s, nr, nz}).second);
                    if (k > 0) {
                        const auto previous = std::make_tuple(basis.stateTwoSigma[k - 1], basis.stateNrho[k - 1],
                                                              basis.stateNz[k - 1]);
                        // Tuples compare element by element, so spin varies slowest and n_z
                        // fastest. The strict comparison also rules out equal neighbours.
                        ASSERT_LT(previous, std::make_tuple(s, nr, nz)) << "position " << k + 1;
                    }
                }
            }
        }
    }
    // Omega = 1/2: spin down has Lambda = 1, spin up Lambda = 0.
    blockBasis(basis, 1, 1, NMAX, ReflectionSymmetry::Asymmetric, kNoCutOff, 7.0f, 9.0f);
    EXPECT_EQ(basis.stateTwoSigma[0], -1);
    EXPECT_EQ(basis.stateLambda[0], 1);
    EXPECT_EQ(basis.stateLambda[basis.blockDimension - 1], 0);
    EXPECT_EQ(basis.stateTwoSigma[basis.blockDimension - 1], 1);
}

TEST(BlockBasis, HighestOmegaHoldsOneStateInTheParityOfNmax) {
    BlockBasis basis;
    for (int NMAX : {18, 19}) {
        const int twoOmega = 2 * NMAX + 1;
        // 2 Omega = 2 NMAX + 1 needs Lambda = NMAX with spin up, since spin down would need Lambda
        // = NMAX + 1, more than N allows. All quanta are then in Lambda and N = NMAX, which fixes
        // the parity: index 2 for NMAX 18, index 1 for 19.
        const int ownParity = NMAX % 2 == 0 ? 2 : 1;
        ASSERT_EQ(blockBasis(basis, twoOmega, ownParity, NMAX, ReflectionSymmetry::Symmetric, kNoCutOff, 7.0f, 9.0f), 1);
        EXPECT_EQ(basis.stateN[0], NMAX);
        EXPECT_EQ(basis.stateNz[0], 0);
        EXPECT_EQ(basis.stateLambda[0], NMAX);
        EXPECT_EQ(basis.stateTwoSigma[0], 1);
        // 3 - ownParity swaps the indices 1 and 2.
        EXPECT_EQ(blockBasis(basis, twoOmega, 3 - ownParity, NMAX, ReflectionSymmetry::Symmetric, kNoCutOff, 7.0f, 9.0f), 0);
        EXPECT_EQ(blockBasis(basis, twoOmega, 1, NMAX, ReflectionSymmetry::Asymmetric, kNoCutOff, 7.0f, 9.0f), 1);
    }
}

TEST(BlockBasis, AStateExactlyAtTheCutOffBelongsToTheBasis) {
    // hbarOmegaPerp = 1, hbarOmegaZ = 2: the Lambda = 0 states of Omega = 1/2
    // with N_perp = 0 have energies 1 + 2 (n_z + 1/2) = 2, 4, 6, 8, ...
    BlockBasis basis;
    auto states = [&](float cutOff) {
        // The last two arguments are hbarOmegaZ and then hbarOmegaPerp. NMAX 5 would allow n_z up
        // to 5 here, so the cut-off alone decides the count. The energies 2, 4 and 6 are exact in
        // single precision, which makes the test of equality meaningful.
        const int n = blockBasis(basis, 1, 1, 5, ReflectionSymmetry::Asymmetric, cutOff, 2.0f, 1.0f);
        int lambdaZero = 0;
        for (int k = 0; k < n; ++k) lambdaZero += (basis.stateLambda[k] == 0 && basis.stateNrho[k] == 0);
        return lambdaZero;
    };
    EXPECT_EQ(states(6.0f), 3);  // n_z = 0, 1, 2; the last one exactly at 6
    EXPECT_EQ(states(5.999f), 2);
    EXPECT_EQ(states(1.999f), 0);
}

TEST(BlockBasis, CapacityStops) {
    // Omega = 1/2 without parity holds (NMAX + 1)(NMAX + 2)/2 states: 300 for
    // NMAX 23 is the last that fits.
    EXPECT_EQ(stopText(23, ReflectionSymmetry::Asymmetric), "");
    // NMAX 24 already needs 25 * 26 / 2 = 325 states.
    for (int NMAX = 24; NMAX <= 29; ++NMAX) EXPECT_EQ(stopText(NMAX, ReflectionSymmetry::Asymmetric), "DIMBOUND") << NMAX;
    // The Lambda = 0 states reach n_rho = 15 at NMAX 30, whatever the cut-off
    // or parity; the test comes before the cut-off of the state.
    for (ReflectionSymmetry reflectionSymmetry : {ReflectionSymmetry::Asymmetric, ReflectionSymmetry::Symmetric}) {
        for (int q = 1; q <= parityBlocks(reflectionSymmetry); ++q) {
            // For q = 1 with parity the block takes odd N only, yet n_rho = 15 needs N = 30; the
            // stop is expected all the same, so it must not depend on the parity selection.
            // Without parity the block would also exceed 300 states, and NROQUANT has to win over
            // DIMBOUND.
            EXPECT_EQ(stopText(30, reflectionSymmetry, 1, q), "NROQUANT");
            // All oscillator energies are positive, so a cut-off of -1 admits no state, and the
            // stop must still come.
            EXPECT_EQ(stopText(30, reflectionSymmetry, 1, q, -1.0f), "NROQUANT");
        }
    }
    // A cut-off that removes enough states lets a large block through.
    BlockBasis basis;
    // Without a cut-off this block would hold 465 states and stop. A StopError would escape here
    // and fail the test, so the capacity must count only the states that pass the cut-off.
    EXPECT_LE(blockBasis(basis, 1, 1, 29, ReflectionSymmetry::Asymmetric, 100.0f, 7.0f, 9.0f), 300);
}

TEST(Recurrences, HermitePolynomialsAndDerivatives) {
    float H[8], dH[8];
    for (float x : {-2.5f, -0.3f, 0.0f, 0.7f, 1.9f}) {
        hermitePolynomials(x, 7, H, dH);
        // The reference values are formed in double precision, so the tolerance covers the
        // rounding of the single-precision recurrence.
        const double X = x;
        const double expected[] = {1.0, 2 * X, 4 * X * X - 2, 8 * X * X * X - 12 * X,
                                   16 * std::pow(X, 4) - 48 * X * X + 12};
        for (int n = 0; n <= 4; ++n) EXPECT_NEAR(H[n], expected[n], 1e-5 * (1 + std::fabs(expected[n]))) << n;
        // Starts at 1 because the derivative rule reads H[n - 1]; order 0 is checked separately.
        for (int n = 1; n <= 7; ++n) EXPECT_FLOAT_EQ(dH[n], 2.0f * n * H[n - 1]);
        EXPECT_EQ(dH[0], 0.0f);
    }
    hermitePolynomials(0.5f, 0, H, dH);  // n = 0 writes only the first entries
    EXPECT_EQ(H[0], 1.0f);
}

TEST(Recurrences, LaguerrePolynomialsAndSlopes) {
    float L[6], xdL[6];
    for (int alpha : {0, 1, 5}) {
        for (float x : {0.2f, 1.5f, 6.0f}) {
            laguerrePolynomials(x, 5, alpha, L, xdL);
            const double X = x, a = alpha;
            const double L1 = a + 1 - X;
            const double L2 = (a + 1) * (a + 2) / 2 - (a + 2) * X + X * X / 2;
            EXPECT_NEAR(L[1], L1, 1e-5 * (1 + std::fabs(L1)));
            EXPECT_NEAR(L[2], L2, 1e-5 * (1 + std::fabs(L2)));
            // xdL holds x times the derivative, not the derivative itself. For alpha = 1 and x =
            // 1.5, L2 is 3 - 4.5 + 1.125 = -0.375 and xdL[2] is 1.5 * (1.5 - 3) = -2.25.
            EXPECT_NEAR(xdL[2], X * (X - (a + 2)), 1e-4 * (1 + X * X));
            EXPECT_FLOAT_EQ(xdL[1], -x);
            // Orthogonality of the recurrence's polynomials is checked with the
            // quadrature rule elsewhere; here the third order in closed form.
            const double L3 = (a + 1) * (a + 2) * (a + 3) / 6 - (a + 2) * (a + 3) / 2 * X +
                              (a + 3) / 2 * X * X - X * X * X / 6;
            EXPECT_NEAR(L[3], L3, 1e-4 * (1 + std::fabs(L3)));
        }
    }
}

TEST(NormalisationTables, Entries) {
    NormalisationTables t;
    buildNormalisationTables(t);
    EXPECT_EQ(t.sqrtFactorial[0], 1.0);
    EXPECT_EQ(t.sqrtInteger[0], 0.0);
    EXPECT_EQ(t.hermiteNorm[0], 0.75112557f);
    EXPECT_NEAR(t.sqrtFactorial[5] * t.sqrtFactorial[5], 120.0, 1e-12);
    // tgamma(40) is 39!, about 2e46, so the entry is compared as a ratio; an absolute tolerance
    // would mean nothing at that size.
    EXPECT_NEAR(t.sqrtFactorial[39] * t.sqrtFactorial[39] / std::tgamma(40.0), 1.0, 1e-12);
    EXPECT_EQ(t.sqrtInteger[39], std::sqrt(39.0));
    // hermiteNorm(n)^2 2^n n! sqrt(pi) = 1: the Hermite functions are normalised.
    for (int n = 0; n < 40; ++n) {
        // Widened before squaring: at n = 39 the square is about 5e-59, which would underflow to
        // zero in single precision.
        const double h = t.hermiteNorm[n];
        EXPECT_NEAR(h * h * std::pow(2.0, n) * std::tgamma(n + 1.0) * std::sqrt(M_PI), 1.0, 3e-7) << n;
    }
}

}  // namespace
}  // namespace emass

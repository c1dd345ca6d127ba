// The pairing correction: BCS on equally spaced levels against its closed
// forms (the discrete symmetric spectrum and the continuum integrals), the
// collapse of the gap, the blocking of the odd nucleon's level, the
// Lipkin-Nogami solution, and the correction of a spectrum that is its own
// smooth average.
#include "numeric/pairing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using emass::PairingMethod;

// 2K levels (j - K + 1/2)/density + shift, j = 0 .. 2K-1.
std::vector<double> equallySpaced(double density, int K, double shift = 0.0) {
    std::vector<double> e;
    for (int j = 0; j < 2 * K; ++j) e.push_back((j - K + 0.5) / density + shift);
    return e;
}

struct UniformCase {
    double density;  // levels per MeV
    double gap;      // MeV
    int K;           // levels on each side of the Fermi level
};

// On a symmetric spectrum the BCS Fermi level is the centre and the gap the
// one the strength was fixed by; the energy is the average formed directly.
TEST(Pairing, BcsOnEquallySpacedLevelsGivesTheGapTheStrengthWasFixedBy) {
    for (const UniformCase c : {UniformCase{1.5, 1.2, 12}, UniformCase{0.6, 0.8, 5}, UniformCase{4.0, 2.0, 40},
                                UniformCase{2.0, 0.3, 20}}) {
        SCOPED_TRACE(testing::Message() << "density " << c.density << " gap " << c.gap << " K " << c.K);
        const double G = emass::pairingStrength(c.gap, c.density, c.K);
        const emass::PairingSolution s =
            emass::solvePairing(PairingMethod::Bcs, equallySpaced(c.density, c.K, -7.0), c.K, G);
        EXPECT_FALSE(s.collapsed);
        EXPECT_NEAR(s.gap, c.gap, 1e-9);
        EXPECT_NEAR(s.fermi, -7.0, 1e-9);
        EXPECT_NEAR(s.energy, emass::averagePairingEnergy(PairingMethod::Bcs, c.gap, c.density, c.K, G), 1e-9);
        EXPECT_LT(s.energy, 0.0);
    }
}

// Dense levels in a window +-Omega: 1/G = rho asinh(Omega/Delta), and the
// pairing energy is rho [Omega^2 - Omega sqrt(Omega^2 + Delta^2)]
// = -rho Delta^2/2 + ... for Omega >> Delta.
TEST(Pairing, DenseLevelsApproachTheIntegralsOfTheContinuum) {
    for (const double gap : {0.5, 1.0, 2.0}) {
        const double rho = 400.0;
        const double omega = 8.0;
        const int K = static_cast<int>(rho * omega);
        const double G = 1.0 / (rho * std::asinh(omega / gap));
        const emass::PairingSolution s = emass::solvePairing(PairingMethod::Bcs, equallySpaced(rho, K), K, G);
        const double integral = rho * (omega * omega - omega * std::sqrt(omega * omega + gap * gap));
        SCOPED_TRACE(testing::Message() << "gap " << gap);
        EXPECT_NEAR(s.gap, gap, 1e-5 * gap);
        EXPECT_NEAR(s.energy, integral, 1e-4 * std::fabs(integral));
        EXPECT_NEAR(emass::averagePairingEnergy(PairingMethod::Bcs, gap, rho, K, G), integral,
                    1e-4 * std::fabs(integral));
    }
}

// A wide gap in the spectrum at the Fermi level and a weak strength: no
// solution above 0; the energy is 0, and it goes to 0 continuously as the
// strength falls to the threshold.
TEST(Pairing, GapCollapsesToZeroEnergyContinuously) {
    std::vector<double> e = {-9.0, -8.0, -7.0, -6.0, 6.0, 7.0, 8.0, 9.0};  // 4 pairs below a 12 MeV gap
    const emass::PairingSolution weak = emass::solvePairing(PairingMethod::Bcs, e, 4, 0.5);
    EXPECT_TRUE(weak.collapsed);
    EXPECT_EQ(weak.gap, 0.0);
    EXPECT_EQ(weak.energy, 0.0);
    EXPECT_NEAR(weak.fermi, 0.0, 1e-12);
    // Threshold: (G/2) sum 1/|e_k| = 1.
    double s = 0.0;
    for (const double ek : e) s += 1.0 / std::fabs(ek);
    const double threshold = 2.0 / s;
    double previous = 0.0;
    for (const double f : {1.0001, 1.001, 1.01, 1.1, 1.5}) {
        const emass::PairingSolution p = emass::solvePairing(PairingMethod::Bcs, e, 4, f * threshold);
        EXPECT_FALSE(p.collapsed);
        EXPECT_TRUE(std::isfinite(p.energy));
        EXPECT_LE(p.energy, previous + 1e-12);  // deeper as G grows
        previous = p.energy;
    }
    EXPECT_GT(emass::solvePairing(PairingMethod::Bcs, e, 4, 1.0001 * threshold).energy, -1e-4);
    // Lipkin-Nogami at the same weak strength: a finite answer, no NaN.
    const emass::PairingSolution ln = emass::solvePairing(PairingMethod::LipkinNogami, e, 4, 0.5);
    EXPECT_TRUE(std::isfinite(ln.energy));
    EXPECT_TRUE(ln.converged);
}

// Odd n: the level the odd nucleon sits in (index n/2 of the sorted list)
// is left out of the window; the pairs of the others are solved without it.
// On equally spaced levels the remaining window is symmetric about the
// blocked level, so lambda is that level and its quasiparticle energy the gap.
TEST(Pairing, OddNucleonBlocksItsLevel) {
    const double rho = 1.3;
    std::vector<float> levels;
    for (int j = 0; j < 272; ++j) levels.push_back(static_cast<float>(-40.0 + j / rho));
    for (const int n : {21, 51, 83}) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        const emass::PairingCorrection c = emass::pairingCorrection(PairingMethod::Bcs, 4.8, n, levels, rho);
        ASSERT_EQ(c.window.blocked, n / 2);
        const int K = c.window.halfWidth;
        EXPECT_EQ(c.window.first, n / 2 - K);
        std::vector<double> without;
        for (int j = c.window.first; j <= c.window.blocked + K; ++j) {
            if (j != c.window.blocked) without.push_back(levels[static_cast<std::size_t>(j)]);
        }
        const emass::PairingSolution s = emass::solvePairing(PairingMethod::Bcs, without, K, c.strength);
        EXPECT_DOUBLE_EQ(c.energy, s.energy);
        EXPECT_NEAR(c.solution.fermi, levels[static_cast<std::size_t>(n / 2)], 1e-5);
        const std::vector<double> qp = emass::quasiparticleEnergies(levels, c.solution.fermi, c.solution.gap);
        EXPECT_EQ(std::min_element(qp.begin(), qp.end()) - qp.begin(), n / 2);
        EXPECT_NEAR(qp[static_cast<std::size_t>(n / 2)], c.solution.gap, 1e-5);
        // Blocking weakens the pairing of the others: a smaller gap than the
        // even neighbour's, which has the same window and strength.
        const emass::PairingSolution even =
            emass::solvePairing(PairingMethod::Bcs, equallySpaced(rho, K), K, c.strength);
        EXPECT_LT(c.solution.gap, even.gap);
        EXPECT_GT(c.energy, even.energy);
    }
}

// Equally spaced levels of the smoothed density are their own average: the
// correction of an even number is 0 with both methods; an odd number is
// above it (the blocked level's pairing lost).
TEST(Pairing, CorrectionVanishesForASpectrumThatIsItsOwnAverage) {
    const double rho = 1.7;
    std::vector<float> levels;
    for (int j = 0; j < 272; ++j) levels.push_back(static_cast<float>(-50.0 + j / rho));
    for (const PairingMethod m : {PairingMethod::Bcs, PairingMethod::LipkinNogami}) {
        for (const int n : {40, 126}) {
            SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(m) << " n " << n);
            const emass::PairingCorrection even = emass::pairingCorrection(m, 4.8, n, levels, rho);
            EXPECT_NEAR(even.value, 0.0, 1e-5);  // the levels are floats
            EXPECT_LT(even.energy, -0.5);
            EXPECT_NEAR(even.solution.gap, m == PairingMethod::Bcs ? 4.8 / std::cbrt(n) : even.solution.gap, 1e-5);
            EXPECT_GT(emass::pairingCorrection(m, 4.8, n + 1, levels, rho).value, 0.1);
        }
    }
    EXPECT_EQ(emass::pairingCorrection(PairingMethod::None, 4.8, 40, levels, rho).value, 0.0);
}

// Lipkin-Nogami on a symmetric spectrum: lambda2 > 0 and an energy below
// that of BCS at the same strength; where the BCS gap has collapsed, a
// finite energy not above the sharp one.
TEST(Pairing, LipkinNogamiLiesBelowBcs) {
    const std::vector<double> e = equallySpaced(1.2, 10);
    const double G = emass::pairingStrength(1.0, 1.2, 10);
    const emass::PairingSolution bcs = emass::solvePairing(PairingMethod::Bcs, e, 10, G);
    const emass::PairingSolution ln = emass::solvePairing(PairingMethod::LipkinNogami, e, 10, G);
    EXPECT_TRUE(ln.converged);
    EXPECT_GT(ln.lambda2, 0.0);
    EXPECT_LT(ln.energy, bcs.energy);
    const double weak = 0.6 * emass::pairingStrength(0.05, 1.2, 10);
    const emass::PairingSolution weakBcs = emass::solvePairing(PairingMethod::Bcs, e, 10, weak);
    const emass::PairingSolution weakLn = emass::solvePairing(PairingMethod::LipkinNogami, e, 10, weak);
    EXPECT_TRUE(weakBcs.collapsed);
    EXPECT_TRUE(weakLn.converged);
    EXPECT_TRUE(std::isfinite(weakLn.energy));
    EXPECT_LE(weakLn.energy, 0.0);
}

TEST(Pairing, WindowHoldsAboutHalfRootOf15NOnEachSideWithinTheList) {
    struct Case { int n, available, first, halfWidth, blocked; };
    for (const Case c : {Case{50, 272, 11, 14, -1}, Case{51, 272, 11, 14, 25}, Case{2, 272, 0, 1, -1},
                         Case{3, 272, 0, 1, 1}, Case{541, 272, 269, 1, 270}, Case{8, 272, 0, 4, -1}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n);
        const emass::PairingWindow w = emass::pairingWindow(c.n, c.available);
        EXPECT_EQ(w.first, c.first);
        EXPECT_EQ(w.halfWidth, c.halfWidth);
        EXPECT_EQ(w.blocked, c.blocked);
    }
}

}  // namespace

// The block matrix without a potential: what remains is the kinetic energy in
// closed form, with the additive 1.0E-10 on every element without a kinetic
// part, in both triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "spectrum/block_hamiltonian.hpp"
#include "spectrum/oscillator_basis.hpp"

namespace emass {
namespace {

// The kinetic energy of the deformed oscillator basis between two states of
// one block, from the oscillator algebra.
double kineticElement(const BlockBasis& b, int k1, int k2, double hbarOmegaPerp, double hbarOmegaZ) {
    const int nz1 = b.stateNz[k1 - 1], nz2 = b.stateNz[k2 - 1];
    const int nr1 = b.stateNrho[k1 - 1], nr2 = b.stateNrho[k2 - 1];
    const int L1 = b.stateLambda[k1 - 1], L2 = b.stateLambda[k2 - 1];
    if (L1 != L2) return 0.0;
    if (nr1 == nr2 && nz1 == nz2) return hbarOmegaZ / 2 * (nz1 + 0.5) + hbarOmegaPerp / 2 * (2 * nr1 + L1 + 1);
    if (nr1 == nr2 && std::abs(nz1 - nz2) == 2) {
        const int m = std::min(nz1, nz2);
        return -hbarOmegaZ / 4 * std::sqrt((m + 1.0) * (m + 2.0));
    }
    if (nz1 == nz2 && std::abs(nr1 - nr2) == 1) {
        const int m = std::min(nr1, nr2);
        return hbarOmegaPerp / 2 * std::sqrt((m + 1.0) * (L1 + m + 1.0));
    }
    return 0.0;
}

TEST(BlockHamiltonian, KineticTermsAndTheAdditiveConstantWithoutPotential) {
    auto ws = std::make_unique<SpectrumWorkspace>();  // all potential tables zero
    buildNormalisationTables(ws->norms);
    const float hbarOmegaPerp = 8.3f, hbarOmegaZ = 6.1f;
    const SpectrumConstants constants = spectrumConstants(hbarOmegaPerp, hbarOmegaZ, 7.5f, 0.5f);
    const int NMAX = 9;
    int checked = 0, constantOnly = 0;
    for (ReflectionSymmetry reflectionSymmetry : {ReflectionSymmetry::Asymmetric, ReflectionSymmetry::Symmetric}) {
        for (int twoOmega = 1; twoOmega <= 7; twoOmega += 2) {
            for (int q = 1; q <= parityBlocks(reflectionSymmetry); ++q) {
                const int n = blockBasis(ws->basis, twoOmega, q, NMAX, reflectionSymmetry, 1.0e9f, hbarOmegaZ,
                                         hbarOmegaPerp);
                // Stale values outside the block must not matter.
                ws->blockHamiltonianTable.fill(-7.0f);
                fillBlockHamiltonian(*ws, constants, 19);
                for (int k1 = 1; k1 <= n; ++k1) {
                    for (int k2 = 1; k2 <= n; ++k2) {
                        const float element = ws->blockHamiltonian(k1, k2);
                        ASSERT_EQ(element, ws->blockHamiltonian(k2, k1)) << k1 << " " << k2;
                        const double expected = kineticElement(ws->basis, k1, k2, hbarOmegaPerp, hbarOmegaZ);
                        if (expected == 0.0) {
                            ASSERT_EQ(element, 1.0e-10f) << k1 << " " << k2;
                            ++constantOnly;
                        } else {
                            ASSERT_NEAR(element, expected, 2e-6 * std::fabs(expected)) << k1 << " " << k2;
                        }
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(constantOnly, 0);
    EXPECT_GT(checked, constantOnly);
}

TEST(BlockHamiltonian, LowestStateDiagonalIsAQuarterOfOmegaZPlusHalfOmegaPerp) {
    auto ws = std::make_unique<SpectrumWorkspace>();
    buildNormalisationTables(ws->norms);
    const SpectrumConstants constants = spectrumConstants(8.0f, 6.0f, 7.5f, 0.5f);
    // Omega = 1/2, positive parity: the state n_z = n_rho = Lambda = 0 is the
    // first of the spin-up states.
    const int n = blockBasis(ws->basis, 1, 2, 4, ReflectionSymmetry::Symmetric, 1.0e9f, 6.0f, 8.0f);
    fillBlockHamiltonian(*ws, constants, 19);
    const int k = ws->basis.stateIndex(0, 0, +1);
    ASSERT_GE(k, 1);
    ASSERT_LE(k, n);
    EXPECT_EQ(ws->blockHamiltonian(k, k), 0.5f * 3.0f + 4.0f);
}

}  // namespace
}  // namespace emass

/*
 * Enumerates the oscillator states of one block under the shell limit and the energy cut-off, and
 * fills the polynomial and normalisation tables. The spectrum calls the enumeration for each block
 * before filling its matrix, while the tables are rebuilt only when the quadrature rules change.
 * The functions keep no state of their own: results go to the caller's storage, which must hold n
 * + 1 entries for polynomials up to order n.
 */
#include "spectrum/oscillator_basis.hpp"

#include <cmath>

#include "core/errors.hpp"

namespace emass {

int blockBasis(BlockBasis& basis, int twoOmega, int q, int NMAX, ReflectionSymmetry reflectionSymmetry,
               float energyCutOff, float hbarOmegaZ, float hbarOmegaPerp) {
    int dimension = 0;
    for (int twoSigma = -1; twoSigma <= 1; twoSigma += 2) {
        const int lambda = (twoOmega - twoSigma) / 2;
        // The second spin has a lambda one smaller, so it may still fit: twoOmega = 2 NMAX + 1
        // gives NMAX + 1, then NMAX.
        if (lambda > NMAX) continue;
        for (int Nperp = lambda; Nperp <= NMAX; Nperp += 2) {
            const int nRho = (Nperp - lambda) / 2;
            // Tested before the parity and energy selections, so even a state they would drop
            // causes the stop.
            if (nRho + 1 > kMaxNrho) throw StopError("NROQUANT");
            const float Eperp = hbarOmegaPerp * (static_cast<float>(Nperp) + 1.0f);
            for (int N = Nperp; N <= NMAX; ++N) {
                // With reflection symmetry q = 2 keeps even N and q = 1 odd N; otherwise q has no
                // effect.
                if (reflectionSymmetry == ReflectionSymmetry::Symmetric && (N % 2 == 0) != (q == 2)) continue;
                const int nZ = N - Nperp;
                if (nZ + 1 > kMaxNz) throw StopError("NZQUANT");
                if (Eperp + (static_cast<float>(nZ) + 0.5f) * hbarOmegaZ > energyCutOff) continue;
                ++dimension;
                // Past the capacity the states are only counted; the block is
                // rejected below once it is complete.
                if (dimension > kMaxBlockDimension) continue;
                const int at = dimension - 1;
                basis.stateN[at] = N;
                basis.stateNz[at] = nZ;
                basis.stateNrho[at] = nRho;
                basis.stateLambda[at] = lambda;
                basis.stateTwoSigma[at] = twoSigma;
                // Numbered from 1, unlike the arrays above, which are filled from 0.
                basis.stateIndex(nRho, nZ, twoSigma) = dimension;
            }
        }
    }
    if (dimension > kMaxBlockDimension) throw StopError("DIMBOUND");
    basis.blockDimension = dimension;
    return dimension;
}

void hermitePolynomials(float x, int n, float* H, float* dH) {
    H[0] = 1.0f;
    dH[0] = 0.0f;
    if (n < 1) return;
    H[1] = x + x;
    dH[1] = 2.0f;
    for (int i = 2; i <= n; ++i) {
        // For x = 1, H[2] = (1 * 2 - 1 * 1) * 2 = 2.
        H[i] = ((x * H[i - 1]) - static_cast<float>(i - 1) * H[i - 2]) * 2.0f;
        dH[i] = (H[i - 1] * static_cast<float>(i)) * 2.0f;
    }
}

void laguerrePolynomials(float x, int n, int alpha, float* L, float* xdL) {
    L[0] = 1.0f;
    xdL[0] = 0.0f;
    if (n < 1) return;
    L[1] = static_cast<float>(alpha + 1) - x;
    xdL[1] = -x;
    for (int i = 2; i <= n; ++i) {
        L[i] = ((static_cast<float>(2 * i + alpha - 1) - x) * L[i - 1] -
                static_cast<float>(i + alpha - 1) * L[i - 2]) /
               static_cast<float>(i);
        // Uses the L[i] just computed, and needs no division by x: for alpha = 0, x = 1, i = 2 it
        // is 2 * (-0.5) - 2 * 0 = -1.
        xdL[i] = static_cast<float>(i) * L[i] - static_cast<float>(i + alpha) * L[i - 1];
    }
}

void buildNormalisationTables(NormalisationTables& tables) {
    tables.sqrtFactorial[0] = 1.0;
    tables.sqrtInteger[0] = 0.0;
    tables.hermiteNorm[0] = 0.75112557f;
    double power = 1.0;  // 0.7071067811865475^n as a running product
    for (int m = 1; m < kNormalisationEntries; ++m) {
        const double root = std::sqrt(static_cast<double>(m));
        // The running product gives sqrt(m!) without forming m!.
        tables.sqrtFactorial[m] = tables.sqrtFactorial[m - 1] * root;
        tables.sqrtInteger[m] = root;
        power = power * 0.7071067811865475;
        tables.hermiteNorm[m] =
            static_cast<float>(0.7511255444942188 * power / tables.sqrtFactorial[m]);
    }
}

}  // namespace emass

#pragma once
// The deformed harmonic-oscillator basis: the states of one (Omega, parity)
// block in the order of the block matrix, the normalisation tables and the
// Hermite and Laguerre recurrences.
#include "spectrum/workspace.hpp"

namespace emass {

// Lists the states of the block 2 Omega = twoOmega, parity index q (1 or 2)
// and returns blockDimension. Throws StopError "NROQUANT" (n_rho >= 15),
// "NZQUANT" (n_z >= 31) or "DIMBOUND" (more than 300 states, tested after the
// whole block is counted; states past the 300th are never stored).
int blockBasis(BlockBasis& basis, int twoOmega, int q, int NMAX, ReflectionSymmetry reflectionSymmetry,
               float energyCutOff, float hbarOmegaZ, float hbarOmegaPerp);

// H(0 .. n) = H_0(x) .. H_n(x) (physicists' Hermite polynomials), dH their
// derivatives.
void hermitePolynomials(float x, int n, float* H, float* dH);

// L(0 .. n) = L_0^(alpha)(x) .. L_n^(alpha)(x), xdL(i) = x dL_i/dx.
void laguerrePolynomials(float x, int n, int alpha, float* L, float* xdL);

// sqrtFactorial, sqrtInteger and hermiteNorm for m = 0 .. 39.
void buildNormalisationTables(NormalisationTables& tables);

}  // namespace emass

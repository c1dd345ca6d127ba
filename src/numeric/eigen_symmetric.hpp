#pragma once
// Eigenvalues and eigenvectors of a real symmetric matrix in single precision:
// Householder reduction with accumulation, QL with implicit shifts, sort.
//
// a: column-major, leading dimension ld >= n; element (i, k) of the 1-based
// formulas is a[(i - 1) + (k - 1) * ld]. Only the lower triangle is read.
// e: work vector of n entries. d: n eigenvalues, ascending, on return.
// Non-convergence is reported on `console` and the call returns.
#include <ostream>

namespace emass {

// On return column j of a holds the eigenvector of d[j].
void eigenSymmetric(int n, float* a, float* e, float* d, int ld, std::ostream& console);

// Eigenvalues only: bit-for-bit the eigenvalues of eigenSymmetric for every
// input; a is overwritten with work values of no meaning.
void eigenvaluesSymmetric(int n, float* a, float* e, float* d, int ld, std::ostream& console);

}  // namespace emass

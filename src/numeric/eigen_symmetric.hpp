#pragma once
// Eigenvalues and eigenvectors of a real symmetric matrix in single precision:
// Householder reduction with accumulation, QL with implicit shifts, sort.
//
// a: column-major, leading dimension ld >= n; element (i, k) of the 1-based
// formulas is a[(i - 1) + (k - 1) * ld]. Only the lower triangle is read.
// e: work vector of n entries. d: n eigenvalues, ascending, on return.
//
// When the QL stage does not converge within its sweep limit the call
// returns at once with EigenStatus::NotConverged: d then holds the values of
// the unfinished iteration, unsorted, and the caller decides what to do.
namespace emass {

enum class EigenStatus { Converged, NotConverged };

// On return column j of a holds the eigenvector of d[j].
[[nodiscard]] EigenStatus eigenSymmetric(int n, float* a, float* e, float* d, int ld);

// Eigenvalues only: bit-for-bit the eigenvalues (and the status) of
// eigenSymmetric for every input; a is overwritten with work values of no
// meaning.
[[nodiscard]] EigenStatus eigenvaluesSymmetric(int n, float* a, float* e, float* d, int ld);

}  // namespace emass

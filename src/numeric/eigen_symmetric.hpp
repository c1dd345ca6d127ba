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

// eigenvaluesSymmetric in two stages, so that the second runs on several
// matrices at once. tridiagonalise reduces a (overwritten with work values)
// to d (the diagonal) and e (the sub-diagonal in e[0 .. n-2], e[n-1] = 0).
void tridiagonalise(int n, float* a, float* e, float* d, int ld);

// One tridiagonal matrix of tridiagonalise: d and e of n entries each.
struct TridiagonalSystem {
    int n = 0;
    float* d = nullptr;
    float* e = nullptr;
    EigenStatus status = EigenStatus::Converged;  // set by tridiagonalEigenvalues
};

// The QL stage and the sort of every system: d of each then holds, and its
// status says, bit for bit what eigenvaluesSymmetric gives for the matrix
// it came from; the systems step in turn, each by its own sequence of
// operations.
void tridiagonalEigenvalues(TridiagonalSystem* systems, int count);

}  // namespace emass

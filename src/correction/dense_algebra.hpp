#pragma once
// The dense linear algebra of the Gaussian process on several threads:
// the Cholesky factor of a covariance, solves with it and the inverse, made
// of LAPACK/BLAS calls (OpenBLAS) on fixed tiles and strips of columns.
//
// Each tile or strip is one single-threaded BLAS call, and what updates a
// tile does so in a fixed order, so that the results are the same to the
// last bit whatever the number of threads: the threads decide only which
// of them makes a call, never how a sum is split. OpenBLAS's own threads are
// switched off for that reason (openblas_set_num_threads(1), once).
//
// Matrices are column-major n x n with leading dimension n; only their lower
// triangles are read or written, except where said.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace emass::correction {

// A fixed team of threads that share out the tasks of one call of forEach.
// With one thread the tasks run on the caller. Not for concurrent forEach
// calls from several threads.
class Workers {
public:
    explicit Workers(unsigned threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    unsigned threads() const { return static_cast<unsigned>(team_.size()) + 1; }

    // Calls task(i) for every i in [0, count), in any order and on any of
    // the threads (the caller's included); returns when all are done, and
    // throws again the first exception a task threw.
    void forEach(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    void work();
    void drain();
    std::vector<std::thread> team_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0, next_ = 0, running_ = 0, generation_ = 0;
    std::exception_ptr failure_;
    bool stop_ = false;
};

// forEach on `workers`, or on the caller's thread when it is null.
void forEach(Workers* workers, std::size_t count, const std::function<void(std::size_t)>& task);

// The lower Cholesky factor L of the matrix in `a`, in place. Returns 0, or
// the order of the leading minor that is not positive definite (LAPACK's
// info).
int choleskyFactor(double* a, int n, Workers* workers);

// B := L^-1 B for the n x m matrix B (leading dimension n), L from
// choleskyFactor.
void lowerSolve(const double* l, int n, double* b, int m, Workers* workers);

// The lower triangle of (L L^T)^-1 into `inverse` (n x n), from the factor
// in `l`; `scratch` (n x n) receives L^-1 (its upper triangle zero).
void inverseFromFactor(const double* l, int n, double* inverse, double* scratch, Workers* workers);

// The columns [0, n) in strips of the width every routine here uses, for
// loops that share them out: strip s covers [s * kStrip, min(n, (s + 1) * kStrip)).
inline constexpr int kStrip = 64;
inline std::size_t stripCount(std::size_t n) { return (n + kStrip - 1) / kStrip; }

}  // namespace emass::correction

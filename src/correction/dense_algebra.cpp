#include "correction/dense_algebra.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t, std::size_t,
            std::size_t, std::size_t);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void openblas_set_num_threads(int);
}

namespace emass::correction {
namespace {

// The tiles of the factorisation: large enough for BLAS to run near its
// peak, small enough to give eight threads work at every step of a matrix
// of a few thousand.
constexpr int kTile = 192;

void singleThreadedBlas() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

}  // namespace

Workers::Workers(unsigned threads) {
    singleThreadedBlas();
    for (unsigned i = 1; i < std::max(1u, threads); ++i) team_.emplace_back([this] { work(); });
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : team_) t.join();
}

// Takes tasks of the present call until none is left.
void Workers::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < count_) {
        const std::size_t i = next_++;
        ++running_;
        const std::function<void(std::size_t)>* task = task_;
        lock.unlock();
        std::exception_ptr failed;
        try {
            (*task)(i);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        if (failed && !failure_) {
            failure_ = failed;
            next_ = count_;  // the tasks not begun are dropped
        }
        if (--running_ == 0 && next_ >= count_) done_.notify_all();
    }
}

void Workers::work() {
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
        }
        drain();
    }
}

void Workers::forEach(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    if (team_.empty() || count == 1) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        running_ = 0;
        failure_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    drain();
    std::exception_ptr failed;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return next_ >= count_ && running_ == 0; });
        task_ = nullptr;
        count_ = 0;
        failed = std::exchange(failure_, nullptr);
    }
    if (failed) std::rethrow_exception(failed);
}

void forEach(Workers* workers, std::size_t count, const std::function<void(std::size_t)>& task) {
    if (workers) {
        workers->forEach(count, task);
        return;
    }
    singleThreadedBlas();
    for (std::size_t i = 0; i < count; ++i) task(i);
}

int choleskyFactor(double* a, int n, Workers* workers) {
    singleThreadedBlas();
    if (n <= 0) return 0;
    const int tiles = (n + kTile - 1) / kTile;
    const auto tile = [&](int i, int j) { return a + static_cast<std::size_t>(j) * kTile * n + static_cast<std::size_t>(i) * kTile; };
    const auto size = [&](int i) { return std::min(kTile, n - i * kTile); };
    const double one = 1.0, minusOne = -1.0;
    std::vector<std::pair<int, int>> trailing;
    // Right-looking: at step k the diagonal tile, the column below it, then
    // every tile of the trailing triangle once; so each tile receives the
    // updates of the steps k in increasing order, whatever the threads.
    for (int k = 0; k < tiles; ++k) {
        const int bk = size(k);
        int info = 0;
        dpotrf_("L", &bk, tile(k, k), &n, &info, 1);
        if (info != 0) return k * kTile + info;
        forEach(workers, static_cast<std::size_t>(tiles - k - 1), [&](std::size_t t) {
            const int i = k + 1 + static_cast<int>(t), bi = size(i);
            dtrsm_("R", "L", "T", "N", &bi, &bk, &one, tile(k, k), &n, tile(i, k), &n, 1, 1, 1, 1);
        });
        trailing.clear();
        for (int i = k + 1; i < tiles; ++i) {
            for (int j = k + 1; j <= i; ++j) trailing.push_back({i, j});
        }
        forEach(workers, trailing.size(), [&](std::size_t t) {
            const auto [i, j] = trailing[t];
            const int bi = size(i), bj = size(j);
            if (i == j) {
                dsyrk_("L", "N", &bi, &bk, &minusOne, tile(i, k), &n, &one, tile(i, i), &n, 1, 1);
            } else {
                dgemm_("N", "T", &bi, &bj, &bk, &minusOne, tile(i, k), &n, tile(j, k), &n, &one, tile(i, j), &n, 1, 1);
            }
        });
    }
    return 0;
}

void lowerSolve(const double* l, int n, double* b, int m, Workers* workers) {
    singleThreadedBlas();
    if (n <= 0 || m <= 0) return;
    const double one = 1.0;
    forEach(workers, stripCount(static_cast<std::size_t>(m)), [&](std::size_t s) {
        const int first = static_cast<int>(s) * kStrip, width = std::min(kStrip, m - first);
        dtrsm_("L", "L", "N", "N", &n, &width, &one, l, &n, b + static_cast<std::size_t>(first) * n, &n, 1, 1, 1, 1);
    });
}

void inverseFromFactor(const double* l, int n, double* inverse, double* scratch, Workers* workers) {
    singleThreadedBlas();
    if (n <= 0) return;
    const double one = 1.0, zero = 0.0;
    const std::size_t strips = stripCount(static_cast<std::size_t>(n));
    // X = L^-1, strip by strip of the identity: the columns of strip s are
    // zero above its first row, so only the trailing part of L is solved.
    forEach(workers, strips, [&](std::size_t s) {
        const int first = static_cast<int>(s) * kStrip, width = std::min(kStrip, n - first), rows = n - first;
        for (int j = first; j < first + width; ++j) {
            double* column = scratch + static_cast<std::size_t>(j) * n;
            std::fill(column, column + n, 0.0);
            column[j] = 1.0;
        }
        const std::size_t corner = static_cast<std::size_t>(first) * n + first;
        dtrsm_("L", "L", "N", "N", &rows, &width, &one, l + corner, &n, scratch + corner, &n, 1, 1, 1, 1);
    });
    // (L L^T)^-1 = X^T X, block by block of its lower triangle: block (b, s)
    // (rows of strip b, columns of strip s, b >= s) sums over the rows of X
    // from the first of strip b on, since X is zero above its diagonal.
    forEach(workers, strips, [&](std::size_t s) {
        const int first = static_cast<int>(s) * kStrip, width = std::min(kStrip, n - first);
        for (std::size_t b = s; b < strips; ++b) {
            const int top = static_cast<int>(b) * kStrip, height = std::min(kStrip, n - top), depth = n - top;
            dgemm_("T", "N", &height, &width, &depth, &one, scratch + static_cast<std::size_t>(top) * n + top, &n,
                   scratch + static_cast<std::size_t>(first) * n + top, &n, &zero,
                   inverse + static_cast<std::size_t>(first) * n + top, &n, 1, 1);
        }
    });
}

}  // namespace emass::correction

// Symmetric eigen-solver in single precision.
//
// Every value is held in float, and every float operation is rounded to
// float as it is written (no contraction into fused multiply-adds, no
// reassociation); sums run in increasing index order. The eigenvalues-only
// entry runs the same template with the eigenvector work compiled out, so
// both entries perform the same sequence of operations on d and e and give
// bit-identical eigenvalues.
#include "numeric/eigen_symmetric.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "io/fortran_format.hpp"

namespace emass {
namespace {

// 1-based element (i, k) of the caller's column-major storage: the one place
// where the 1-based indices of the algorithm meet the 0-based arrays.
class ColumnMajor {
public:
    ColumnMajor(float* a, int ld) : a_(a), ld_(ld) {}
    float& operator()(int i, int k) const {
        return a_[static_cast<std::ptrdiff_t>(i - 1) + static_cast<std::ptrdiff_t>(k - 1) * ld_];
    }
    float* column(int k) const { return a_ + static_cast<std::ptrdiff_t>(k - 1) * ld_; }

private:
    float* a_;
    std::ptrdiff_t ld_;
};

// 1-based element i of a vector.
class OneBased {
public:
    explicit OneBased(float* v) : v_(v) {}
    float& operator()(int i) const { return v_[i - 1]; }

private:
    float* v_;
};

// A row whose remaining squared length is at most this is already reduced.
constexpr float kReducedRowBound = 1.0e-32f;
// Relative size below which an off-diagonal element counts as zero.
constexpr float kDeflationTolerance = 4.0e-9f;
// Sweeps allowed per eigenvalue before the solver gives up.
constexpr int kSweepLimit = 30;

constexpr const char* kNoConvergenceLayout =
    "/, /, 1X, \"NO CONVERGENCE IN QL  N =\", I3, /, /, /";

template <bool kWithVectors>
void solveSymmetric(int n, float* aStorage, float* eStorage, float* dStorage, int ld,
                    std::ostream& console) {
    if (n <= 0) return;
    if (ld < n) {
        throw std::invalid_argument("eigen-solver: leading dimension " + std::to_string(ld) +
                                    " is smaller than the order " + std::to_string(n));
    }
    const ColumnMajor a(aStorage, ld);
    const OneBased e(eStorage);
    const OneBased d(dStorage);

    // 1. Householder reduction of the lower triangle to tridiagonal form.
    //    Row i is reduced against columns 1 .. i-1; u/H is kept in column i
    //    above the diagonal for the accumulation, H in d(i).
    for (int i = n; i >= 2; --i) {
        const int l = i - 1;
        float f = a(i, l);
        float sigma = 0.0f;
        for (int k = 1; k <= l - 1; ++k) sigma += a(i, k) * a(i, k);
        float h = sigma + f * f;
        if (sigma - kReducedRowBound <= 0.0f) {
            e(i) = f;
            h = 0.0f;
        } else {
            float g = (f >= 0.0f) ? -std::sqrt(h) : std::sqrt(h);
            e(i) = g;
            h = h - f * g;
            a(i, l) = f - g;
            f = 0.0f;
            for (int j = 1; j <= l; ++j) {
                a(j, i) = a(i, j) / h;
                g = 0.0f;
                for (int k = 1; k <= j; ++k) g += a(j, k) * a(i, k);
                for (int k = j + 1; k <= l; ++k) g += a(k, j) * a(i, k);
                e(j) = g / h;
                f = f + g * a(j, i);
            }
            const float hh = f / (h + h);
            for (int j = 1; j <= l; ++j) {
                f = a(i, j);
                g = e(j) - hh * f;
                e(j) = g;
                for (int k = 1; k <= j; ++k) a(j, k) = (a(j, k) - f * e(k)) - g * a(i, k);
            }
        }
        d(i) = h;
    }
    d(1) = 0.0f;

    // 2. Accumulate the transformations into a; d takes the diagonal. The
    //    accumulation never touches a diagonal element still to be read, so
    //    without eigenvectors d(i) is simply a(i, i).
    for (int i = 1; i <= n; ++i) {
        const int l = i - 1;
        if constexpr (kWithVectors) {
            if (d(i) != 0.0f && l >= 1) {
                for (int j = 1; j <= l; ++j) {
                    float g = 0.0f;
                    for (int k = 1; k <= l; ++k) g += a(i, k) * a(k, j);
                    for (int k = 1; k <= l; ++k) a(k, j) = a(k, j) - g * a(k, i);
                }
            }
        }
        d(i) = a(i, i);
        if constexpr (kWithVectors) {
            a(i, i) = 1.0f;
            for (int j = 1; j <= l; ++j) {
                a(i, j) = 0.0f;
                a(j, i) = 0.0f;
            }
        }
    }

    // 3. Sub-diagonal to e(1 .. n-1).
    for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
    e(n) = 0.0f;

    // 4. QL with implicit shifts.
    for (int l = 1; l <= n; ++l) {
        int sweeps = 0;
        for (;;) {
            // Deflation: d(l) is final when e(l) is negligible. Otherwise the
            // sweep covers l .. n, unless an off-diagonal element further
            // down is exactly zero: a sweep through an exact zero would
            // divide 0 by 0 at the next rotation, so the sweep stops at the
            // split instead.
            int m = n;
            if (l <= n - 1) {
                if (std::fabs(e(l)) - kDeflationTolerance * (std::fabs(d(l)) + std::fabs(d(l + 1))) <=
                    0.0f) {
                    m = l;
                } else {
                    for (int k = l + 1; k <= n - 1; ++k) {
                        if (e(k) == 0.0f) {
                            m = k;
                            break;
                        }
                    }
                }
            }
            if (m == l) break;
            if (sweeps == kSweepLimit) {
                console << io::formatRecord(kNoConvergenceLayout, {static_cast<long long>(n)});
                return;
            }
            ++sweeps;

            float g = (d(l + 1) - d(l)) / (2.0f * e(l));
            float r = std::sqrt(g * g + 1.0f);
            float bulge = (g >= 0.0f) ? (d(m) - d(l)) + e(l) / (g + r) : (d(m) - d(l)) + e(l) / (g - r);
            float s = 1.0f;
            float c = 1.0f;
            float q = d(m);
            for (int i = m - 1; i >= l; --i) {
                const float f = s * e(i);
                const float b = c * e(i);
                if (std::fabs(f) < std::fabs(bulge)) {
                    const float ratio = f / bulge;
                    const float rr = std::sqrt(ratio * ratio + 1.0f);
                    s = ratio / rr;
                    c = 1.0f / rr;
                    e(i + 1) = bulge * rr;
                } else {
                    const float ratio = bulge / f;
                    const float rr = std::sqrt(ratio * ratio + 1.0f);
                    c = ratio / rr;
                    s = 1.0f / rr;
                    e(i + 1) = f * rr;
                }
                const float t = d(i) + q;
                const float u = c * d(i) - s * b;
                const float v = c * b - s * q;
                q = c * u - s * v;
                bulge = c * v + s * u;
                d(i + 1) = t - q;
                if constexpr (kWithVectors) {
                    float* xi = a.column(i);
                    float* yi = a.column(i + 1);
                    for (int k = 0; k < n; ++k) {
                        const float x = xi[k];
                        const float y = yi[k];
                        yi[k] = s * x + c * y;
                        xi[k] = c * x - s * y;
                    }
                }
            }
            d(l) = q;
            e(l) = bulge;
            e(m) = 0.0f;
        }
    }

    // 5. Selection sort, ascending. A later entry replaces the current
    //    smallest only when strictly smaller, so of equal values the first
    //    is taken.
    for (int j = 1; j <= n; ++j) {
        int k = j;
        float smallest = d(j);
        for (int i = j + 1; i <= n; ++i) {
            if (d(i) - smallest < 0.0f) {
                k = i;
                smallest = d(i);
            }
        }
        if (k != j) {
            d(k) = d(j);
            d(j) = smallest;
            if constexpr (kWithVectors) {
                float* cj = a.column(j);
                float* ck = a.column(k);
                for (int row = 0; row < n; ++row) {
                    const float t = cj[row];
                    cj[row] = ck[row];
                    ck[row] = t;
                }
            }
        }
    }
}

}  // namespace

void eigenSymmetric(int n, float* a, float* e, float* d, int ld, std::ostream& console) {
    solveSymmetric<true>(n, a, e, d, ld, console);
}

void eigenvaluesSymmetric(int n, float* a, float* e, float* d, int ld, std::ostream& console) {
    solveSymmetric<false>(n, a, e, d, ld, console);
}

}  // namespace emass

// Symmetric eigen-solver in single precision.
//
// Every value is held in float, and every float operation is rounded to
// float as it is written (no contraction into fused multiply-adds, no
// reassociation); sums run in increasing index order. The eigenvalues-only
// entry runs the same template with the eigenvector work compiled out, so
// both entries perform the same sequence of operations on d and e and give
// bit-identical eigenvalues.
#include "numeric/eigen_symmetric.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Sweeps per eigenvalue under each deflation rule (see the QL stage).
constexpr int kSweepLimit = 30;

// An off-diagonal element e beside the diagonal elements d1, d2 counts as zero.
inline bool negligible(float e, float d1, float d2) {
    return std::fabs(e) - kDeflationTolerance * (std::fabs(d1) + std::fabs(d2)) <= 0.0f;
}

// Sums of products of the columns cols[0 .. count-1] with v over rows
// 0 .. length-1. Each sum starts at 0 and adds its terms in increasing row
// order, exactly like a single running sum; eight sums run side by side only
// so that the independent additions overlap.
void columnDots(const float* const* cols, int count, const float* v, int length, float* out) {
    int c = 0;
    for (; c + 8 <= count; c += 8) {
        const float* c0 = cols[c];
        const float* c1 = cols[c + 1];
        const float* c2 = cols[c + 2];
        const float* c3 = cols[c + 3];
        const float* c4 = cols[c + 4];
        const float* c5 = cols[c + 5];
        const float* c6 = cols[c + 6];
        const float* c7 = cols[c + 7];
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f, s6 = 0.0f, s7 = 0.0f;
        for (int k = 0; k < length; ++k) {
            const float x = v[k];
            s0 += c0[k] * x;
            s1 += c1[k] * x;
            s2 += c2[k] * x;
            s3 += c3[k] * x;
            s4 += c4[k] * x;
            s5 += c5[k] * x;
            s6 += c6[k] * x;
            s7 += c7[k] * x;
        }
        out[c] = s0;
        out[c + 1] = s1;
        out[c + 2] = s2;
        out[c + 3] = s3;
        out[c + 4] = s4;
        out[c + 5] = s5;
        out[c + 6] = s6;
        out[c + 7] = s7;
    }
    for (; c < count; ++c) {
        const float* col = cols[c];
        float sum = 0.0f;
        for (int k = 0; k < length; ++k) sum += col[k] * v[k];
        out[c] = sum;
    }
}

// For the columns cols[c] = column k0 + c (1-based), c < count <= 8:
// sums[k0 + c - 1] += sum over rows j = k0 + c + 1 .. l of column(j) * v(j),
// each continuing its running sum in increasing row order. The sums run side
// by side so that their independent additions overlap.
void continueColumnDots(const float* const* cols, int count, int k0, const float* v, int l,
                        float* sums) {
    float s[8];
    for (int c = 0; c < count; ++c) s[c] = sums[k0 + c - 1];
    // 0-based rows: column k0 + c starts below its diagonal, at row k0 + c.
    // Rows where every column of the batch is past its diagonal run together.
    const int firstCommon = k0 + count - 1;
    for (int c = 0; c < count; ++c) {
        for (int j = k0 + c; j < std::min(firstCommon, l); ++j) s[c] += cols[c][j] * v[j];
    }
    if (count == 8) {
        const float* c0 = cols[0];
        const float* c1 = cols[1];
        const float* c2 = cols[2];
        const float* c3 = cols[3];
        const float* c4 = cols[4];
        const float* c5 = cols[5];
        const float* c6 = cols[6];
        const float* c7 = cols[7];
        int j = firstCommon;
#if defined(__SSE2__)
        // Four rows at a time: the 4 x 4 blocks of rows and columns are
        // transposed so that one register holds row j of four columns, and
        // each lane adds its column's terms in increasing row order.
        __m128 low = _mm_loadu_ps(s);
        __m128 high = _mm_loadu_ps(s + 4);
        for (; j + 4 <= l; j += 4) {
            __m128 a0 = _mm_loadu_ps(c0 + j), a1 = _mm_loadu_ps(c1 + j), a2 = _mm_loadu_ps(c2 + j),
                   a3 = _mm_loadu_ps(c3 + j);
            __m128 b0 = _mm_loadu_ps(c4 + j), b1 = _mm_loadu_ps(c5 + j), b2 = _mm_loadu_ps(c6 + j),
                   b3 = _mm_loadu_ps(c7 + j);
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            const __m128 x = _mm_loadu_ps(v + j);
            const __m128 x0 = _mm_shuffle_ps(x, x, 0x00);
            const __m128 x1 = _mm_shuffle_ps(x, x, 0x55);
            const __m128 x2 = _mm_shuffle_ps(x, x, 0xaa);
            const __m128 x3 = _mm_shuffle_ps(x, x, 0xff);
            low = _mm_add_ps(low, _mm_mul_ps(a0, x0));
            high = _mm_add_ps(high, _mm_mul_ps(b0, x0));
            low = _mm_add_ps(low, _mm_mul_ps(a1, x1));
            high = _mm_add_ps(high, _mm_mul_ps(b1, x1));
            low = _mm_add_ps(low, _mm_mul_ps(a2, x2));
            high = _mm_add_ps(high, _mm_mul_ps(b2, x2));
            low = _mm_add_ps(low, _mm_mul_ps(a3, x3));
            high = _mm_add_ps(high, _mm_mul_ps(b3, x3));
        }
        _mm_storeu_ps(s, low);
        _mm_storeu_ps(s + 4, high);
#endif
        float s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3], s4 = s[4], s5 = s[5], s6 = s[6], s7 = s[7];
        for (; j < l; ++j) {
            const float x = v[j];
            s0 += c0[j] * x;
            s1 += c1[j] * x;
            s2 += c2[j] * x;
            s3 += c3[j] * x;
            s4 += c4[j] * x;
            s5 += c5[j] * x;
            s6 += c6[j] * x;
            s7 += c7[j] * x;
        }
        s[0] = s0;
        s[1] = s1;
        s[2] = s2;
        s[3] = s3;
        s[4] = s4;
        s[5] = s5;
        s[6] = s6;
        s[7] = s7;
    } else {
        for (int c = 0; c < count; ++c) {
            for (int j = firstCommon; j < l; ++j) s[c] += cols[c][j] * v[j];
        }
    }
    for (int c = 0; c < count; ++c) sums[k0 + c - 1] = s[c];
}

// Columns j .. j+count-1 (1-based) of a, at most 8.
struct ColumnBatch {
    const float* cols[8];
    float sums[8];
};

void checkLeadingDimension(int n, int ld) {
    if (ld < n) {
        throw std::invalid_argument("eigen-solver: leading dimension " + std::to_string(ld) +
                                    " is smaller than the order " + std::to_string(n));
    }
}

// The terms of the sums p_j (j = 1 .. l, in p[j - 1]) that columns k0 ..
// k0 + count - 1 (count <= 8) hold: column k gives term k of every p_j with
// j >= k (a(j,k) u_k) and, below the diagonal, the terms k + 1 .. l of p_k
// (a(j,k) u_j). Adding column k's first kind of term before its second kind,
// columns in increasing order, gives every p_j its terms in increasing k.
// Within the batch the first kinds go first (they never touch the sums the
// second kinds complete), then the second kinds side by side.
void addColumnTerms(const ColumnMajor& a, int k0, int count, const float* u, int l, float* p) {
    ColumnBatch batch;
    for (int c = 0; c < count; ++c) batch.cols[c] = a.column(k0 + c);
    if (count == 8) {
        // The first kinds row by row: p_j takes the terms of the columns that
        // reach row j in increasing column order, as the column-by-column
        // passes give them, but each p_j is read and written once per batch
        // instead of once per column. Rows 0-based k0 - 1 .. k0 + 6 lie in the
        // batch's triangle, where column c starts at row k0 - 1 + c.
        const int firstAll = std::min(k0 + 6, l);
        for (int j = k0 - 1; j < firstAll; ++j) {
            float s = p[j];
            for (int c = 0; c <= j - (k0 - 1); ++c) s += batch.cols[c][j] * u[k0 + c - 1];
            p[j] = s;
        }
        const float* c0 = batch.cols[0];
        const float* c1 = batch.cols[1];
        const float* c2 = batch.cols[2];
        const float* c3 = batch.cols[3];
        const float* c4 = batch.cols[4];
        const float* c5 = batch.cols[5];
        const float* c6 = batch.cols[6];
        const float* c7 = batch.cols[7];
        const float u0 = u[k0 - 1], u1 = u[k0], u2 = u[k0 + 1], u3 = u[k0 + 2];
        const float u4 = u[k0 + 3], u5 = u[k0 + 4], u6 = u[k0 + 5], u7 = u[k0 + 6];
        for (int j = firstAll; j < l; ++j) {
            float s = p[j];
            s += c0[j] * u0;
            s += c1[j] * u1;
            s += c2[j] * u2;
            s += c3[j] * u3;
            s += c4[j] * u4;
            s += c5[j] * u5;
            s += c6[j] * u6;
            s += c7[j] * u7;
            p[j] = s;
        }
    } else {
        for (int c = 0; c < count; ++c) {
            const int k = k0 + c;
            const float* col = batch.cols[c];
            const float uk = u[k - 1];
            for (int j = k - 1; j < l; ++j) p[j] += col[j] * uk;
        }
    }
    continueColumnDots(batch.cols, count, k0, u, l, p);
}

// Stage 1 without the eigenvectors: the steps of the Householder reduction
// below, each with its own operations, but the update of step i + 1 and the
// sums p of step i made in one pass over the columns, so that each column is
// read from memory once per step instead of twice. Step i's row u is formed
// first from the update's formula (element (i, k) after the update), which
// gives it the bits the update gives; its p_j then add their terms from the
// updated columns in the same order as in a step of its own. The update of a
// step reads q in e(1 .. l), so e(i) is written only once it is done; p of
// step i is summed in d(1 .. l), which holds nothing of use then (d takes the
// diagonal in stage 2).
void reduceRowsFused(int n, float* aStorage, float* eStorage, float* dStorage, int ld) {
    const ColumnMajor a(aStorage, ld);
    const OneBased e(eStorage);
    const OneBased d(dStorage);
    // Whether step i + 1 has an update still to make, with u in column i + 1
    // and q in e(1 .. i).
    bool pendingUpdate = false;
    for (int i = n; i >= 2; --i) {
        const int l = i - 1;
        float* u = a.column(i);  // u[k - 1] = a(i, k), k = 1 .. l
        const float* uLast = a.column(i + 1);
        const float* q = eStorage;
        if (pendingUpdate) {
            for (int k = 1; k <= l; ++k) u[k - 1] = (a(i, k) - uLast[i - 1] * q[k - 1]) - q[i - 1] * uLast[k - 1];
        } else {
            for (int k = 1; k <= l; ++k) u[k - 1] = a(i, k);
        }
        float f = u[l - 1];
        float sigma = 0.0f;
        for (int k = 0; k < l - 1; ++k) sigma += u[k] * u[k];
        float h = sigma + f * f;
        const bool reduces = !(sigma - kReducedRowBound <= 0.0f);
        float ei = f;
        if (reduces) {
            const float g = (f >= 0.0f) ? -std::sqrt(h) : std::sqrt(h);
            ei = g;
            h = h - f * g;
            u[l - 1] = f - g;
        } else {
            h = 0.0f;
        }

        float* p = dStorage;
        if (reduces) {
            for (int j = 0; j < l; ++j) p[j] = 0.0f;
        }
        // Step i + 1 updates columns 1 .. i over rows k - 1 .. i - 1 (0-based);
        // step i sums columns 1 .. l over rows k - 1 .. l - 1.
        const int columns = pendingUpdate ? i : (reduces ? l : 0);
        for (int k0 = 1; k0 <= columns; k0 += 8) {
            const int count = std::min(8, columns - k0 + 1);
            if (pendingUpdate) {
                for (int c = 0; c < count; ++c) {
                    const int k = k0 + c;
                    float* col = a.column(k);
                    const float uk = uLast[k - 1];
                    const float qk = q[k - 1];
                    for (int j = k - 1; j < i; ++j) col[j] = (col[j] - uLast[j] * qk) - q[j] * uk;
                }
            }
            if (reduces && k0 <= l) {
                addColumnTerms(a, k0, std::min(count, l - k0 + 1), u, l, p);
            }
        }
        e(i) = ei;
        if (reduces) {
            a(i, l) = u[l - 1];
            f = 0.0f;
            for (int j = 1; j <= l; ++j) {
                const float scaled = u[j - 1] / h;
                const float g = p[j - 1];
                e(j) = g / h;
                f = f + g * scaled;
                d(j) = scaled;
            }
            const float hh = f / (h + h);
            for (int j = 1; j <= l; ++j) e(j) = e(j) - hh * u[j - 1];
        }
        d(i) = h;
        pendingUpdate = reduces;
    }
    // Step 2, the last, has no sum of squares to reduce (l = 1), so no update
    // is left.
}

// Stages 1 to 3: the reduction to tridiagonal form (with the accumulated
// transformations in a when kWithVectors), d the diagonal, e(1 .. n-1) the
// sub-diagonal and e(n) = 0. n >= 1.
template <bool kWithVectors>
void reduceToTridiagonal(int n, float* aStorage, float* eStorage, float* dStorage, int ld) {
    const ColumnMajor a(aStorage, ld);
    const OneBased e(eStorage);
    const OneBased d(dStorage);

    // 1. Householder reduction of the lower triangle to tridiagonal form.
    //    Step i reduces row i against columns 1 .. l = i - 1 with
    //    u = a(i, 1 .. l):
    //      sigma = sum_{k<l} u_k^2, f = u_l, h = sigma + f^2;
    //      g = -sign(f) sqrt(h), e(i) = g, h := h - f g, u_l := f - g;
    //      p_j = sum_{k<=j} a(j,k) u_k + sum_{k>j} a(k,j) u_k (one running
    //      sum in increasing k), e(j) = p_j / h, f = sum_j p_j (u_j / h);
    //      q_j = e(j) - (f / 2h) u_j;
    //      a(j,k) := (a(j,k) - u_j q_k) - q_j u_k for k <= j <= l;
    //    u/h is kept above the diagonal in column i and h in d(i) for the
    //    accumulation.
    //    The lower triangle is only ever read by columns: u is first copied
    //    into column i above the diagonal, and the sums p_j are built column
    //    by column, each term added to its sum in the same order as the
    //    running sum (see below).
    ColumnBatch batch;
    if constexpr (kWithVectors) {
        for (int i = n; i >= 2; --i) {
            const int l = i - 1;
            float* u = a.column(i);  // u[k - 1] = a(i, k), k = 1 .. l
            for (int k = 1; k <= l; ++k) u[k - 1] = a(i, k);
            float f = u[l - 1];
            float sigma = 0.0f;
            for (int k = 0; k < l - 1; ++k) sigma += u[k] * u[k];
            float h = sigma + f * f;
            if (sigma - kReducedRowBound <= 0.0f) {
                e(i) = f;
                h = 0.0f;
            } else {
                float g = (f >= 0.0f) ? -std::sqrt(h) : std::sqrt(h);
                e(i) = g;
                h = h - f * g;
                u[l - 1] = f - g;
                a(i, l) = u[l - 1];

                // p_j accumulates in e(j), column batch by batch.
                float* p = eStorage;
                for (int j = 0; j < l; ++j) p[j] = 0.0f;
                for (int k0 = 1; k0 <= l; k0 += 8) {
                    addColumnTerms(a, k0, std::min(8, l - k0 + 1), u, l, p);
                }
                // d(1 .. l) are not yet in use: they hold u/h for this step.
                f = 0.0f;
                for (int j = 1; j <= l; ++j) {
                    d(j) = u[j - 1] / h;
                    g = p[j - 1];
                    e(j) = g / h;
                    f = f + g * d(j);
                }
                const float hh = f / (h + h);
                for (int j = 1; j <= l; ++j) e(j) = e(j) - hh * u[j - 1];
                // The update reads only u and the final q = e(1 .. l), so it may
                // run column by column.
                const float* q = eStorage;
                for (int k = 1; k <= l; ++k) {
                    float* col = a.column(k);
                    const float uk = u[k - 1];
                    const float qk = q[k - 1];
                    for (int j = k - 1; j < l; ++j) col[j] = (col[j] - u[j] * qk) - q[j] * uk;
                }
                if constexpr (kWithVectors) {
                    for (int j = 1; j <= l; ++j) u[j - 1] = d(j);
                }
            }
            d(i) = h;
        }
    } else {
        reduceRowsFused(n, aStorage, eStorage, dStorage, ld);
    }
    d(1) = 0.0f;

    // Eigenvector work: a contiguous copy of row i for the accumulation.
    std::vector<float> row;
    if constexpr (kWithVectors) row.resize(static_cast<size_t>(n));
    // 2. Accumulate the transformations into a; d takes the diagonal. The
    //    accumulation never touches a diagonal element still to be read, so
    //    without eigenvectors d(i) is simply a(i, i).
    for (int i = 1; i <= n; ++i) {
        const int l = i - 1;
        if constexpr (kWithVectors) {
            if (d(i) != 0.0f && l >= 1) {
                // g_j = sum_k a(i, k) a(k, j); a(k, j) := a(k, j) - g_j a(k, i).
                for (int k = 1; k <= l; ++k) row[k - 1] = a(i, k);
                const float* scaled = a.column(i);
                for (int j0 = 1; j0 <= l; j0 += 8) {
                    const int count = std::min(8, l - j0 + 1);
                    for (int c = 0; c < count; ++c) batch.cols[c] = a.column(j0 + c);
                    columnDots(batch.cols, count, row.data(), l, batch.sums);
                    for (int c = 0; c < count; ++c) {
                        float* col = a.column(j0 + c);
                        const float g = batch.sums[c];
                        for (int k = 0; k < l; ++k) col[k] = col[k] - g * scaled[k];
                    }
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
}

// 4. QL with implicit shifts, one system, as a sequence of steps: a sweep is
//    begun (deflation, then the shift), then its rotations run one by one
//    from i = m - 1 down to l. Several systems may step in turn (see
//    tridiagonalEigenvalues); each one's steps, and so its values, are those
//    it takes alone.
struct QLSystem {
    float* d = nullptr;  // d(i) = d[i - 1], e(i) = e[i - 1]
    float* e = nullptr;
    int n = 0;
    int l = 1;       // the eigenvalue being found
    int sweeps = 0;  // sweeps spent on it
    int m = 0;       // the current sweep covers l .. m
    int i = 0;       // its next rotation, between rows i and i + 1
    float s = 1.0f, c = 1.0f, q = 0.0f, bulge = 0.0f;
    EigenStatus status = EigenStatus::Converged;
};

// Deflation and the start of the next sweep. Returns false when the system
// is done: every eigenvalue found (status Converged) or the sweep limit
// reached (NotConverged, d as the unfinished iteration left it).
bool beginSweep(QLSystem& x) {
    const OneBased d(x.d);
    const OneBased e(x.e);
    const int n = x.n;
    for (;;) {
        const int l = x.l;
        if (l > n) {
            x.status = EigenStatus::Converged;
            return false;
        }
        // Deflation. The rule is to test e(l) alone: d(l) is final when e(l)
        // is negligible, and otherwise the sweep covers l .. n. It stops
        // early only at an off-diagonal element that is exactly zero, since a
        // sweep through an exact zero would divide 0 by 0 at the next
        // rotation. Where that rule stalls (an element further down, driven
        // into underflow by the sweeps, turns the rotations above it into the
        // identity), the sweeps after the 30th stop at the first negligible
        // element at or after l, for 30 more at most.
        const bool standardRule = x.sweeps >= kSweepLimit;
        int m = n;
        if (standardRule) {
            for (int k = l; k <= n - 1; ++k) {
                if (negligible(e(k), d(k), d(k + 1))) {
                    m = k;
                    break;
                }
            }
        } else if (l <= n - 1) {
            if (negligible(e(l), d(l), d(l + 1))) {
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
        if (m == l) {
            ++x.l;
            x.sweeps = 0;
            continue;
        }
        if (x.sweeps == 2 * kSweepLimit) {
            x.status = EigenStatus::NotConverged;
            return false;
        }
        ++x.sweeps;
        const float g = (d(l + 1) - d(l)) / (2.0f * e(l));
        const float r = std::sqrt(g * g + 1.0f);
        const float shifted = (g >= 0.0f) ? g + r : g - r;
        x.bulge = (d(m) - d(l)) + e(l) / shifted;
        x.s = 1.0f;
        x.c = 1.0f;
        x.q = d(m);
        x.m = m;
        x.i = m - 1;
        return true;
    }
}

enum class Rotation { More, SweepDone, Split };

// The rotation between rows i and i + 1 of the current sweep (x.i, then
// moved to the next). Both branches of the choice of ratio compute the same
// operations on different operands, so they are written as a selection.
inline Rotation rotate(QLSystem& x) {
    float* d = x.d;
    float* e = x.e;
    const int i = x.i;  // 1-based: d(i) = d[i - 1], d(i + 1) = d[i]
    const float f = x.s * e[i - 1];
    const float b = x.c * e[i - 1];
    if (f == 0.0f && x.bulge == 0.0f) [[unlikely]] {
        // Nothing is left to rotate (the bulge and the next element have
        // underflowed): the matrix has split at i + 1. Take the running value
        // as d(i + 1), leave l .. i to the next sweep, and do not divide 0
        // by 0.
        d[i] = x.q;
        e[i] = 0.0f;
        e[x.m - 1] = 0.0f;
        return Rotation::Split;
    }
    const bool fSmaller = std::fabs(f) < std::fabs(x.bulge);
    const float numerator = fSmaller ? f : x.bulge;
    const float denominator = fSmaller ? x.bulge : f;
    const float ratio = numerator / denominator;
    const float rr = std::sqrt(ratio * ratio + 1.0f);
    const float scaled = ratio / rr;
    const float inverse = 1.0f / rr;
    const float s = fSmaller ? scaled : inverse;
    const float c = fSmaller ? inverse : scaled;
    e[i] = denominator * rr;
    const float di = d[i - 1];
    const float t = di + x.q;
    const float u = c * di - s * b;
    const float v = c * b - s * x.q;
    const float q = c * u - s * v;
    const float bulge = c * v + s * u;
    d[i] = t - q;
    x.s = s;
    x.c = c;
    x.q = q;
    x.bulge = bulge;
    if (i == x.l) {
        d[i - 1] = q;
        e[i - 1] = bulge;
        e[x.m - 1] = 0.0f;
        return Rotation::SweepDone;
    }
    x.i = i - 1;
    return Rotation::More;
}

// 5. Selection sort, ascending. A later entry replaces the current smallest
//    only when strictly smaller, so of equal values the first is taken;
//    exchange(j, k) is told of every exchange of d(j) and d(k).
template <class Exchange>
void selectionSort(int n, float* dStorage, Exchange&& exchange) {
    const OneBased d(dStorage);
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
            exchange(j, k);
        }
    }
}

// The selection sort's result for values alone. Of two values that compare
// equal only +0 and -0 differ in their bits, and a NaN compares with
// nothing; without either, the ascending list is the same bit for bit
// whatever sort makes it (for distinct finite x, y: x - y < 0 exactly when
// x < y, as the difference of distinct floats is never 0), so std::sort
// makes it. Otherwise the selection sort does.
void sortValues(int n, float* d) {
    bool plain = true;
    for (int j = 0; j < n; ++j) {
        if (d[j] == 0.0f || std::isnan(d[j])) plain = false;
    }
    if (plain) {
        std::sort(d, d + n);
    } else {
        selectionSort(n, d, [](int, int) {});
    }
}

// The whole solver with eigenvectors: the reduction, then QL and the sort
// with every rotation and exchange applied to the columns of a.
EigenStatus solveWithVectors(int n, float* aStorage, float* eStorage, float* dStorage, int ld) {
    if (n <= 0) return EigenStatus::Converged;
    checkLeadingDimension(n, ld);
    reduceToTridiagonal<true>(n, aStorage, eStorage, dStorage, ld);
    const ColumnMajor a(aStorage, ld);
    QLSystem x;
    x.d = dStorage;
    x.e = eStorage;
    x.n = n;
    while (beginSweep(x)) {
        for (;;) {
            const int i = x.i;
            const Rotation r = rotate(x);
            if (r == Rotation::Split) break;
            float* xi = a.column(i);
            float* yi = a.column(i + 1);
            for (int k = 0; k < n; ++k) {
                const float xk = xi[k];
                const float yk = yi[k];
                yi[k] = x.s * xk + x.c * yk;
                xi[k] = x.c * xk - x.s * yk;
            }
            if (r == Rotation::SweepDone) break;
        }
    }
    if (x.status == EigenStatus::NotConverged) return x.status;
    selectionSort(n, dStorage, [&a, n](int j, int k) {
        float* cj = a.column(j);
        float* ck = a.column(k);
        for (int row = 0; row < n; ++row) {
            const float t = cj[row];
            cj[row] = ck[row];
            ck[row] = t;
        }
    });
    return EigenStatus::Converged;
}

// The systems in the lanes of the QL stage: the rotations of one system
// depend each on the one before (two divides and a square root apiece), so
// the rotations of several systems run side by side instead, each in a lane
// of a group. A group's rotations are computed four lanes at a time (SSE2,
// whose divides and square roots round exactly as the scalar ones do), two
// groups in turn so that the processor overlaps their latencies.
constexpr int kGroupLanes = 4;
constexpr int kGroups = 2;
constexpr int kLanes = kGroupLanes * kGroups;

class QLLanes {
public:
    QLLanes(TridiagonalSystem* systems, int count) : systems_(systems), count_(count) {
        for (int k = 0; k < kLanes; ++k) load(k);
    }

    bool anyLive() const { return live_ != 0; }

    // One rotation in every live lane of group g.
    void step(int g) {
        const int first = g * kGroupLanes;
        const unsigned groupLive = (live_ >> first) & 0xfu;
        if (groupLive == 0) return;
#if defined(__SSE2__)
        alignas(16) float ev[kGroupLanes];
        alignas(16) float dv[kGroupLanes];
        for (int j = 0; j < kGroupLanes; ++j) {
            const QLSystem& x = lanes_[first + j];
            ev[j] = x.e[x.i - 1];
            dv[j] = x.d[x.i - 1];
        }
        const __m128 e = _mm_load_ps(ev);
        const __m128 di = _mm_load_ps(dv);
        const __m128 sOld = _mm_load_ps(&s_[first]);
        const __m128 cOld = _mm_load_ps(&c_[first]);
        const __m128 qOld = _mm_load_ps(&q_[first]);
        const __m128 bulgeOld = _mm_load_ps(&bulge_[first]);
        const __m128 f = _mm_mul_ps(sOld, e);
        const __m128 b = _mm_mul_ps(cOld, e);
        const __m128 zero = _mm_setzero_ps();
        const unsigned splits =
            static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(f, zero), _mm_cmpeq_ps(bulgeOld, zero))));
        if ((splits & groupLive) != 0) [[unlikely]] {
            stepOneByOne(first, groupLive);
            return;
        }
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 fSmaller = _mm_cmplt_ps(_mm_and_ps(f, absMask), _mm_and_ps(bulgeOld, absMask));
        const __m128 numerator = select(fSmaller, f, bulgeOld);
        const __m128 denominator = select(fSmaller, bulgeOld, f);
        const __m128 ratio = _mm_div_ps(numerator, denominator);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 rr = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ratio, ratio), one));
        const __m128 scaled = _mm_div_ps(ratio, rr);
        const __m128 inverse = _mm_div_ps(one, rr);
        const __m128 s = select(fSmaller, scaled, inverse);
        const __m128 c = select(fSmaller, inverse, scaled);
        const __m128 eNew = _mm_mul_ps(denominator, rr);
        const __m128 t = _mm_add_ps(di, qOld);
        const __m128 u = _mm_sub_ps(_mm_mul_ps(c, di), _mm_mul_ps(s, b));
        const __m128 v = _mm_sub_ps(_mm_mul_ps(c, b), _mm_mul_ps(s, qOld));
        const __m128 q = _mm_sub_ps(_mm_mul_ps(c, u), _mm_mul_ps(s, v));
        const __m128 bulge = _mm_add_ps(_mm_mul_ps(c, v), _mm_mul_ps(s, u));
        const __m128 dNew = _mm_sub_ps(t, q);
        _mm_store_ps(&s_[first], s);
        _mm_store_ps(&c_[first], c);
        _mm_store_ps(&q_[first], q);
        _mm_store_ps(&bulge_[first], bulge);
        _mm_store_ps(ev, eNew);
        _mm_store_ps(dv, dNew);
        for (int j = 0; j < kGroupLanes; ++j) {
            if (((groupLive >> j) & 1u) == 0) continue;
            const int k = first + j;
            QLSystem& x = lanes_[k];
            const int i = x.i;
            x.e[i] = ev[j];
            x.d[i] = dv[j];
            if (i == x.l) {
                x.d[i - 1] = q_[k];
                x.e[i - 1] = bulge_[k];
                x.e[x.m - 1] = 0.0f;
                nextSweep(k);
            } else {
                x.i = i - 1;
            }
        }
#else
        stepOneByOne(first, groupLive);
#endif
    }

private:
#if defined(__SSE2__)
    static __m128 select(__m128 mask, __m128 ifSet, __m128 otherwise) {
        return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
    }
#endif

    // The rotation of each live lane of the group by the scalar step.
    void stepOneByOne(int first, unsigned groupLive) {
        for (int j = 0; j < kGroupLanes; ++j) {
            if (((groupLive >> j) & 1u) == 0) continue;
            const int k = first + j;
            QLSystem& x = lanes_[k];
            x.s = s_[k];
            x.c = c_[k];
            x.q = q_[k];
            x.bulge = bulge_[k];
            if (rotate(x) == Rotation::More) {
                keep(k);
            } else {
                nextSweep(k);
            }
        }
    }

    // The lane's sweep is over: the next sweep of its system, or the next
    // system that needs one.
    void nextSweep(int k) {
        QLSystem& x = lanes_[k];
        if (beginSweep(x)) {
            keep(k);
            return;
        }
        finish(*owner_[k], x.status);
        load(k);
    }

    void finish(TridiagonalSystem& system, EigenStatus status) {
        system.status = status;
        if (status == EigenStatus::Converged) sortValues(system.n, system.d);
    }

    // Puts the next system that needs a sweep into lane k (systems that need
    // none are finished on the way), or leaves the lane idle.
    void load(int k) {
        QLSystem& x = lanes_[k];
        while (next_ < count_) {
            TridiagonalSystem& system = systems_[next_++];
            if (system.n <= 0) {
                system.status = EigenStatus::Converged;
                continue;
            }
            x = QLSystem{};
            x.d = system.d;
            x.e = system.e;
            x.n = system.n;
            owner_[k] = &system;
            if (beginSweep(x)) {
                live_ |= 1u << k;
                keep(k);
                return;
            }
            finish(system, x.status);
        }
        // An idle lane computes on values of no meaning, which it never stores.
        live_ &= ~(1u << k);
        x = QLSystem{};
        x.d = idle_;
        x.e = idle_;
        x.i = 1;
        keep(k);
    }

    // The lane's running values into the group's vectors.
    void keep(int k) {
        const QLSystem& x = lanes_[k];
        s_[k] = x.s;
        c_[k] = x.c;
        q_[k] = x.q;
        bulge_[k] = x.bulge;
    }

    TridiagonalSystem* systems_;
    int count_;
    int next_ = 0;
    unsigned live_ = 0;
    QLSystem lanes_[kLanes];
    TridiagonalSystem* owner_[kLanes] = {};
    alignas(16) float s_[kLanes] = {};
    alignas(16) float c_[kLanes] = {};
    alignas(16) float q_[kLanes] = {};
    alignas(16) float bulge_[kLanes] = {};
    float idle_[1] = {1.0f};
};

}  // namespace

void tridiagonalise(int n, float* a, float* e, float* d, int ld) {
    if (n <= 0) return;
    checkLeadingDimension(n, ld);
    reduceToTridiagonal<false>(n, a, e, d, ld);
}

void tridiagonalEigenvalues(TridiagonalSystem* systems, int count) {
    QLLanes lanes(systems, count);
    while (lanes.anyLive()) {
        for (int g = 0; g < kGroups; ++g) lanes.step(g);
    }
}

EigenStatus eigenSymmetric(int n, float* a, float* e, float* d, int ld) {
    return solveWithVectors(n, a, e, d, ld);
}

EigenStatus eigenvaluesSymmetric(int n, float* a, float* e, float* d, int ld) {
    tridiagonalise(n, a, e, d, ld);
    TridiagonalSystem system{n, d, e};
    tridiagonalEigenvalues(&system, 1);
    return system.status;
}

}  // namespace emass

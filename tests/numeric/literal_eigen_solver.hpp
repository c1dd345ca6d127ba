#pragma once
// The symmetric eigen-solver transcribed step by step, with no regard for
// speed: the oracle that the library's solver must match bit for bit.
// Returns false when the solver gives up on an eigenvalue (d as left then).
//
// With asFirstWritten the QL stage tests e(l) alone and gives up after 30
// sweeps, without the three mends of the library's solver (the stop at an
// exact zero further down, the split where a rotation would divide 0 by 0,
// and the standard deflation after 30 sweeps); the tests use it to show the
// inputs on which those steps fail.
#include <cmath>

namespace emass::testing {

inline bool literalEigenSymmetric(int n, float* aStorage, float* eStorage, float* dStorage, int ld,
                                  bool asFirstWritten = false) {
    auto a = [&](int i, int k) -> float& { return aStorage[(i - 1) + (k - 1) * ld]; };
    auto e = [&](int i) -> float& { return eStorage[i - 1]; };
    auto d = [&](int i) -> float& { return dStorage[i - 1]; };

    for (int i = n; i >= 2; --i) {
        const int l = i - 1;
        float f = a(i, l);
        float sigma = 0.0f;
        for (int k = 1; k <= l - 1; ++k) sigma += a(i, k) * a(i, k);
        float h = sigma + f * f;
        if (sigma - 1.0e-32f <= 0.0f) {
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

    for (int i = 1; i <= n; ++i) {
        const int l = i - 1;
        if (d(i) != 0.0f && l >= 1) {
            for (int j = 1; j <= l; ++j) {
                float g = 0.0f;
                for (int k = 1; k <= l; ++k) g += a(i, k) * a(k, j);
                for (int k = 1; k <= l; ++k) a(k, j) = a(k, j) - g * a(k, i);
            }
        }
        d(i) = a(i, i);
        a(i, i) = 1.0f;
        for (int j = 1; j <= l; ++j) {
            a(i, j) = 0.0f;
            a(j, i) = 0.0f;
        }
    }

    for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
    if (n >= 1) e(n) = 0.0f;

    for (int l = 1; l <= n; ++l) {
        int sweeps = 0;
        for (;;) {
            // Mends: an exact zero further down ends the sweep there, and
            // after 30 sweeps the sweep ends at the first negligible element
            // from l on (30 more).
            auto negligible = [&](int k) {
                return std::fabs(e(k)) - 4.0e-9f * (std::fabs(d(k)) + std::fabs(d(k + 1))) <= 0.0f;
            };
            int m = n;
            if (sweeps >= 30 && !asFirstWritten) {
                for (int k = l; k <= n - 1; ++k) {
                    if (negligible(k)) {
                        m = k;
                        break;
                    }
                }
            } else if (l <= n - 1) {
                if (negligible(l)) {
                    m = l;
                } else if (!asFirstWritten) {
                    for (int k = l + 1; k <= n - 1; ++k) {
                        if (e(k) == 0.0f) {
                            m = k;
                            break;
                        }
                    }
                }
            }
            if (m == l) break;
            if (sweeps == (asFirstWritten ? 30 : 60)) return false;
            ++sweeps;
            float g = (d(l + 1) - d(l)) / (2.0f * e(l));
            float r = std::sqrt(g * g + 1.0f);
            float G = (g >= 0.0f) ? (d(m) - d(l)) + e(l) / (g + r) : (d(m) - d(l)) + e(l) / (g - r);
            float s = 1.0f;
            float c = 1.0f;
            float q = d(m);
            bool split = false;
            for (int i = m - 1; i >= l; --i) {
                const float f = s * e(i);
                const float b = c * e(i);
                if (!asFirstWritten && f == 0.0f && G == 0.0f) {
                    d(i + 1) = q;
                    e(i + 1) = 0.0f;
                    split = true;
                    break;
                }
                if (std::fabs(f) < std::fabs(G)) {
                    const float rr = std::sqrt((f / G) * (f / G) + 1.0f);
                    s = (f / G) / rr;
                    c = 1.0f / rr;
                    e(i + 1) = G * rr;
                } else {
                    const float rr = std::sqrt((G / f) * (G / f) + 1.0f);
                    c = (G / f) / rr;
                    s = 1.0f / rr;
                    e(i + 1) = f * rr;
                }
                const float t = d(i) + q;
                const float u = c * d(i) - s * b;
                const float v = c * b - s * q;
                q = c * u - s * v;
                G = c * v + s * u;
                d(i + 1) = t - q;
                for (int k = 1; k <= n; ++k) {
                    const float x = a(k, i);
                    const float y = a(k, i + 1);
                    a(k, i + 1) = s * x + c * y;
                    a(k, i) = c * x - s * y;
                }
            }
            if (!split) {
                d(l) = q;
                e(l) = G;
            }
            e(m) = 0.0f;
        }
    }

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
            for (int row = 1; row <= n; ++row) {
                const float t = a(row, j);
                a(row, j) = a(row, k);
                a(row, k) = t;
            }
        }
    }
    return true;
}

}  // namespace emass::testing

#pragma once
// Test-only reference of the nuclear surface: R(x) = 1 + sum_l BETA_l Y_l0(x)
// evaluated directly from the harmonics in double precision, independent of
// the polynomial coefficients of the library; and a double-precision
// Gauss–Legendre rule for the integrals over it.
#include <cmath>

namespace emass::test {

struct Betas {
    double b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

inline double referenceRadius(const Betas& b, double x) {
    const double pi = 3.14159265358979323846;
    const double x2 = x * x;
    const double y2 = std::sqrt(5.0 / (16.0 * pi)) * (3.0 * x2 - 1.0);
    const double y3 = std::sqrt(7.0 / (16.0 * pi)) * (5.0 * x2 * x - 3.0 * x);
    const double y4 = 3.0 / (16.0 * std::sqrt(pi)) * (35.0 * x2 * x2 - 30.0 * x2 + 3.0);
    const double y5 = std::sqrt(11.0 / pi) / 16.0 * (63.0 * x2 * x2 * x - 70.0 * x2 * x + 15.0 * x);
    const double y6 =
        std::sqrt(13.0 / pi) / 32.0 * (231.0 * x2 * x2 * x2 - 315.0 * x2 * x2 + 105.0 * x2 - 5.0);
    return 1.0 + b.b2 * y2 + b.b3 * y3 + b.b4 * y4 + b.b5 * y5 + b.b6 * y6;
}

// Double-precision Gauss–Legendre nodes and weights on [-1, 1] (Newton on P_n).
inline void gaussLegendreRule(int n, double* x, double* w) {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        double t = std::cos(pi * (i + 0.75) / (n + 0.5));
        double dp = 0.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = t;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (t * p1 - p0) / (t * t - 1.0);
            const double step = p1 / dp;
            t -= step;
            if (std::fabs(step) < 1e-16) break;
        }
        x[i] = t;
        w[i] = 2.0 / ((1.0 - t * t) * dp * dp);
    }
}

}  // namespace emass::test

#pragma once
// Test-only reference of the nuclear surface: R(x) = 1 + sum_l BETA_l Y_l0(x)
// evaluated directly from the harmonics in double precision, independent of
// the polynomial coefficients of the library. Also a context set up for a
// shape the way the microscopic driver sets it up.
#include <cmath>

#include "woods_saxon/calculation.hpp"
#include "woods_saxon/geometry_setup.hpp"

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

// A context holding nucleus (Z, A), central parameters and the shape, with
// the neutron-kind geometry set up (coefficients, volume constant, quanta).
inline void setUpShape(Calculation& calc, const Betas& b, int Z = 82, int A = 208, float RO = 7.0f,
                       float AVO = 0.7f, float VO = -50.0f) {
    calc.nucleus.Z = Z;
    calc.nucleus.A = A;
    calc.nucleus.N = A - Z;
    calc.nucleus.Zf = static_cast<float>(Z);
    calc.nucleus.Af = static_cast<float>(A);
    calc.ws.VO = VO;
    calc.ws.RO = RO;
    calc.ws.AVO = AVO;
    calc.shape.BETA2 = static_cast<float>(b.b2);
    calc.shape.BETA3 = static_cast<float>(b.b3);
    calc.shape.BETA4 = static_cast<float>(b.b4);
    calc.shape.BETA5 = static_cast<float>(b.b5);
    calc.shape.BETA6 = static_cast<float>(b.b6);
    const bool asymmetric =
        std::fabs(calc.shape.BETA3) > 1.0e-9f || std::fabs(calc.shape.BETA5) > 1.0e-9f;
    calc.shape.reflectionSymmetry = asymmetric ? 1 : 2;
    calc.currentKind = Neutron;
    float perp = 0.0f, axial = 0.0f;
    setupGeometry(calc, perp, axial);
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

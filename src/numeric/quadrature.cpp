// Gauss–Hermite and Gauss–Laguerre rules by Newton's method on the monic
// three-term recurrences, from empirical starting guesses that extrapolate
// from the roots already found.
//
// Precision: the recurrences, the Newton iterations, the starting guesses
// and the weight formulas are evaluated in double precision with the
// decimal constants as double values, with one exception: the exponent
// 0.16667 of the first Hermite guess is the single-precision constant
// 0.16667f, widened to double before the double-precision power is taken.
// The recurrence coefficients B and C arrive in single precision and are
// widened where they enter. Stored nodes and weights are rounded to float
// once, when stored; a starting guess that extrapolates from an earlier
// root reads that root as stored (in float).
#include "numeric/quadrature.hpp"

#include <cmath>

namespace emass {
namespace {

constexpr int kNewtonCorrections = 10;
constexpr double kSqrtPi = 1.7724538509;
constexpr float kHermiteGuessExponent = 0.16667f;

// 1-based element j of a stored array.
template <typename T>
T& at1(T* v, int j) {
    return v[j - 1];
}

}  // namespace

FactorialTable makeFactorialTable() {
    FactorialTable table{};
    table[0] = 1.0;
    for (int k = 2; k <= static_cast<int>(table.size()); ++k) {
        table[k - 1] = static_cast<double>(k - 1) * table[k - 2];
    }
    return table;
}

PolynomialValues hermiteRecurrence(int n, double x) {
    if (n < 2) return {x, 1.0, 1.0};
    double p0 = 1.0;
    double p1 = x;
    double dp0 = 0.0;
    double dp1 = 1.0;
    for (int j = 2; j <= n; ++j) {
        const double h = static_cast<double>(j - 1) * 0.5;
        const double p = x * p1 - h * p0;
        const double dp = x * dp1 + p1 - h * dp0;
        p0 = p1;
        p1 = p;
        dp0 = dp1;
        dp1 = dp;
    }
    return {p1, dp1, p0};
}

PolynomialValues laguerreRecurrence(int n, double x, double alpha, const float* B, const float* C) {
    double p0 = 1.0;
    double p1 = x - alpha - 1.0;
    if (n < 2) return {p1, 1.0, 1.0};
    double dp0 = 0.0;
    double dp1 = 1.0;
    for (int j = 2; j <= n; ++j) {
        const double b = static_cast<double>(at1(B, j));
        const double c = static_cast<double>(at1(C, j));
        const double p = (x - b) * p1 - c * p0;
        const double dp = (x - b) * dp1 + p1 - c * dp0;
        p0 = p1;
        p1 = p;
        dp0 = dp1;
        dp1 = dp;
    }
    return {p1, dp1, p0};
}

RefinedRoot hermiteRoot(double start, int n, double eps) {
    RefinedRoot root{start, 0.0, 0.0};
    for (int iteration = 1; iteration <= kNewtonCorrections; ++iteration) {
        const PolynomialValues values = hermiteRecurrence(n, root.x);
        root.derivative = values.derivative;
        root.previous = values.previous;
        const double delta = values.p / values.derivative;
        root.x = root.x - delta;
        if (std::fabs(delta) - eps <= 0.0) break;
    }
    return root;
}

RefinedRoot laguerreRoot(double start, int n, double alpha, const float* B, const float* C,
                         double eps) {
    RefinedRoot root{start, 0.0, 0.0};
    for (int iteration = 1; iteration <= kNewtonCorrections; ++iteration) {
        const PolynomialValues values = laguerreRecurrence(n, root.x, alpha, B, C);
        root.derivative = values.derivative;
        root.previous = values.previous;
        const double delta = values.p / values.derivative;
        root.x = root.x - delta;
        if (std::fabs(delta / root.x) - eps <= 0.0) break;
    }
    return root;
}

void gaussHermite(int n, float* x, float* w, double eps, const FactorialTable& factorials) {
    if (n <= 0) return;
    const double realN = static_cast<double>(n);
    const double cc = kSqrtPi * factorials[n - 1] / std::pow(2.0, static_cast<double>(n - 1));
    const double s =
        std::pow(static_cast<double>(2 * n + 1), static_cast<double>(kHermiteGuessExponent));
    double root = 0.0;
    for (int i = 1; i <= (n + 1) / 2; ++i) {
        if (i == 1) {
            root = s * s * s - 1.85575 / s;
        } else if (i == 2) {
            root = root - 1.14 * std::pow(realN, 0.426) / root;
        } else if (i == 3) {
            root = 1.86 * root - 0.86 * static_cast<double>(at1(x, 1));
        } else if (i == 4) {
            root = 1.91 * root - 0.91 * static_cast<double>(at1(x, 2));
        } else {
            root = 2.0 * root - static_cast<double>(at1(x, i - 2));
        }
        const RefinedRoot refined = hermiteRoot(root, n, eps);
        root = refined.x;
        const float weight = static_cast<float>(cc / refined.derivative / refined.previous);
        at1(x, i) = static_cast<float>(root);
        at1(w, i) = weight;
        at1(w, n - i + 1) = weight;
        at1(x, n - i + 1) = static_cast<float>(-root);
    }
}

void gaussLaguerre(int n, float* x, float* w, double alpha, const float* B, const float* C,
                   const FactorialTable& factorials, double eps) {
    if (n <= 0) return;
    const double realN = static_cast<double>(n);
    double cc = factorials[static_cast<int>(alpha)];
    for (int j = 2; j <= n; ++j) cc = cc * static_cast<double>(at1(C, j));
    double root = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (i == 1) {
            root = (1.0 + alpha) * (3.0 + 0.92 * alpha) / (1.0 + 2.4 * realN + 1.8 * alpha);
        } else if (i == 2) {
            root = root + (15.0 + 6.25 * alpha) / (1.0 + 0.9 * alpha + 2.5 * realN);
        } else {
            const double f = static_cast<double>(i - 2);
            const double r1 = (1.0 + 2.55 * f) / (1.9 * f);
            const double r2 = 1.26 * f * alpha / (1.0 + 3.5 * f);
            root = root + (r1 + r2) / (1.0 + 0.3 * alpha) *
                              (root - static_cast<double>(at1(x, i - 2)));
        }
        const RefinedRoot refined = laguerreRoot(root, n, alpha, B, C, eps);
        root = refined.x;
        at1(x, i) = static_cast<float>(root);
        at1(w, i) = static_cast<float>(cc / refined.derivative / refined.previous);
    }
}

}  // namespace emass

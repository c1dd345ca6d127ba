#pragma once
// Gauss–Hermite and Gauss–Laguerre nodes and weights.
// Arrays are 1-based in the formulas and stored 0-based (node i at x[i - 1]).
// Root finding and the recurrences run in double precision; nodes and
// weights are stored in single precision.
#include <array>

namespace emass {

// Entry k of the formulas (k = 1 .. 42) holds (k - 1)!; stored at [k - 1].
using FactorialTable = std::array<double, 42>;

// Fills entry 1 = 1, entry k = (k - 1) * entry k-1.
FactorialTable makeFactorialTable();

// n nodes x (descending) and weights w for the weight exp(-x^2).
void gaussHermite(int n, float* x, float* w, double eps, const FactorialTable& factorials);

// n nodes x (ascending) and weights w for the weight x^alpha exp(-x);
// B, C: coefficients of the monic recurrence, n entries each.
// Gamma(alpha + 1) is taken from the factorial table at the truncated alpha,
// so alpha must be a whole number (the system uses alpha = 0).
void gaussLaguerre(int n, float* x, float* w, double alpha, const float* B, const float* C,
                   const FactorialTable& factorials, double eps);

// p_n(x), its derivative p_n'(x) and p_{n-1}(x) of a monic three-term recurrence.
struct PolynomialValues {
    double p;
    double derivative;
    double previous;
};

// Monic Hermite polynomials: p_j = x p_{j-1} - ((j - 1) / 2) p_{j-2}.
// For n < 2 the result is (x, 1, 1).
PolynomialValues hermiteRecurrence(int n, double x);

// Monic Laguerre polynomials: p_1 = x - alpha - 1,
// p_j = (x - B(j)) p_{j-1} - C(j) p_{j-2} (B, C 1-based, stored at [j - 1]).
// For n < 2 the result is (p_1, 1, 1).
PolynomialValues laguerreRecurrence(int n, double x, double alpha, const float* B, const float* C);

// A root after Newton refinement: the root, and the derivative and p_{n-1}
// of the last evaluation (at the root before the last correction).
struct RefinedRoot {
    double x;
    double derivative;
    double previous;
};

// At most 10 Newton corrections from `start`; stops once |delta| <= eps.
RefinedRoot hermiteRoot(double start, int n, double eps);

// At most 10 Newton corrections from `start`; stops once |delta / x| <= eps
// with the corrected x.
RefinedRoot laguerreRoot(double start, int n, double alpha, const float* B, const float* C,
                         double eps);

}  // namespace emass

#pragma once
// Gauss–Hermite and Gauss–Laguerre nodes and weights.
// Arrays are 1-based in the formulas and stored 0-based (node i at x[i - 1]).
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
void gaussLaguerre(int n, float* x, float* w, double alpha, const float* B, const float* C,
                   const FactorialTable& factorials, double eps);

}  // namespace emass

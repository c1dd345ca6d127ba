#include "search/direction_set.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace emass {
namespace {

// Single-precision decimal constants widened to double, used exactly.
constexpr double kToleranceFactor = 0.10000000149011612;  // 0.1 as float
constexpr double kShortestStep = 9.99999993922529e-09;    // 1e-8 as float

}  // namespace

DirectionMatrix identityDirections(int N) {
    DirectionMatrix D{};
    for (int i = 0; i < N && i < static_cast<int>(kShapeComponents); ++i) D[i][i] = 1.0;
    return D;
}

ShapeVector minimiseDirectionSet(const ShapeFunction& f, int N, double& tol1, double tol2,
                                 const ShapeVector& P, DirectionMatrix D) {
    return minimiseDirectionSet(f, N, tol1, tol2, P, D, minimiseAlongLine);
}

ShapeVector minimiseDirectionSet(const ShapeFunction& f, int N, double& tol1, double tol2,
                                 const ShapeVector& P, DirectionMatrix D,
                                 const LineMinimiser& lineSearch) {
    if (N < 1 || N > static_cast<int>(kShapeComponents)) {
        throw std::invalid_argument("minimiseDirectionSet: N = " + std::to_string(N) +
                                    " is outside 1 to 10");
    }
    // Formulas count directions from 1; here index i holds direction i + 1.
    std::array<double, kShapeComponents> S{};  // step along each direction
    std::array<double, kShapeComponents> T{};  // partial lengths
    DirectionMatrix A{};                       // partial displacements

    ShapeVector X0 = P;  // start of the stage
    ShapeVector X = X0;  // current point
    int first = 0;       // first direction searched in this stage

    for (;;) {
        // Directional searches along d_first .. d_N.
        bool flat = true;  // every value seen in this stage equalled its first one
        for (int i = first; i < N; ++i) {
            const LineSearchResult r = lineSearch(f, X, D[i], tol1);
            flat = flat && r.flat;
            S[i] = r.lambda;
            for (int k = 0; k < N; ++k) X[k] = X[k] + S[i] * D[i][k];
        }

        // Extrapolation along the displacement of the stage.
        ShapeVector V{};
        for (int k = 0; k < N; ++k) V[k] = X[k] - X0[k];
        const LineSearchResult extrapolation = lineSearch(f, X, V, tol1);
        flat = flat && extrapolation.flat;
        const double lambda = extrapolation.lambda;
        ShapeVector XE = X;
        for (int k = 0; k < N; ++k) XE[k] = X[k] + lambda * V[k];

        if (N == 1) return XE;

        // A stage that saw one and the same value at every point it tried is
        // on a function flat along every direction searched (a shape-
        // independent energy). There each line search steps on by exactly its
        // first step, the stage length never falls below tol1 and the stages
        // would go on for ever: the point is as low as any, return it.
        if (flat) return XE;

        // A(r) = S(r) d_r + ... + S(N) d_N and T(i) = sqrt(S(i)^2 + ... + S(N)^2).
        for (int k = 0; k < N; ++k) A[N - 1][k] = S[N - 1] * D[N - 1][k];
        for (int r = N - 2; r >= 0; --r) {
            for (int k = 0; k < N; ++k) A[r][k] = S[r] * D[r][k] + A[r + 1][k];
        }
        for (int i = 0; i < N; ++i) {
            double sum = 0.0;
            for (int j = i; j < N; ++j) sum = sum + S[j] * S[j];
            T[i] = std::sqrt(sum);
        }

        if (T[0] <= tol1) {
            if (T[0] < tol2) return XE;
            // Restart from the extrapolated point with a finer step.
            tol1 = tol1 * kToleranceFactor;
            X0 = XE;
            X = X0;
            first = 0;
            continue;
        }

        // New directions from the steps of the stage, last to second, each
        // from the not yet replaced previous direction; then the first.
        for (int i = N - 1; i >= 1; --i) {
            if (T[i] >= kShortestStep) {
                for (int k = 0; k < N; ++k) {
                    D[i][k] = (S[i - 1] * A[i][k] - T[i] * T[i] * D[i - 1][k]) / (T[i - 1] * T[i]);
                }
            }
        }
        for (int k = 0; k < N; ++k) D[0][k] = A[0][k] / T[0];

        // The next stage starts at the extrapolated point, measures its
        // displacement from the point before the extrapolation, and takes the
        // extrapolation factor as the step along the new first direction.
        X0 = X;
        X = XE;
        S[0] = lambda;
        first = 1;
    }
}

}  // namespace emass

// Direction-set minimisation on quadratic bowls.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "search/direction_set.hpp"

namespace emass {
namespace {

constexpr double kStartTolerance = 0.05000000074505806;
constexpr double kFinalTolerance = 0.009999999776482582;

// f(x) = sum_ij (x_i - m_i) H_ij (x_j - m_j) - 10 over the first n components,
// plus a term in component 10 that would pull it away if the search moved it.
struct Bowl {
    int n = 0;
    ShapeVector minimum{};
    std::array<std::array<double, 4>, 4> H{};
    std::vector<ShapeVector> points;

    ShapeFunction function() {
        return [this](const ShapeVector& x) {
            points.push_back(x);
            double sum = -10.0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    sum += (x[i] - minimum[i]) * H[i][j] * (x[j] - minimum[j]);
            return sum + (x[9] - 2.0) * (x[9] - 2.0);
        };
    }
};

Bowl coupledBowl(int n) {
    Bowl b;
    b.n = n;
    const double m[] = {0.23, -0.11, 0.07, 0.16};
    for (int i = 0; i < n; ++i) {
        b.minimum[i] = m[i];
        for (int j = 0; j < n; ++j) b.H[i][j] = (i == j) ? 2.0 + i : 0.4;
    }
    return b;
}

TEST(DirectionSet, FindsTheMinimumOfACoupledBowlAndLeavesOtherComponents) {
    for (int n = 1; n <= 4; ++n) {
        Bowl bowl = coupledBowl(n);
        ShapeVector P{};
        for (int k = n; k < 10; ++k) P[k] = 0.5 + k;  // must come back as given
        double tol1 = kStartTolerance;
        const ShapeVector Q = minimiseDirectionSet(bowl.function(), n, tol1, kFinalTolerance, P,
                                                   identityDirections(n));
        for (int k = 0; k < n; ++k) EXPECT_NEAR(Q[k], bowl.minimum[k], 2e-3) << n << " " << k;
        for (int k = n; k < 10; ++k) EXPECT_EQ(Q[k], P[k]) << n << " " << k;
        for (const ShapeVector& x : bowl.points)
            for (int k = n; k < 10; ++k) ASSERT_EQ(x[k], P[k]) << n << " " << k;
    }
}

TEST(DirectionSet, OneDimensionDoesExactlyTwoLineSearches) {
    Bowl bowl = coupledBowl(1);
    const ShapeFunction f = bowl.function();
    double tol1 = kStartTolerance;
    const ShapeVector Q =
        minimiseDirectionSet(f, 1, tol1, kFinalTolerance, ShapeVector{}, identityDirections(1));
    const std::size_t used = bowl.points.size();

    // The same two searches by hand: along d_1, then along the displacement.
    bowl.points.clear();
    ShapeVector d{};
    d[0] = 1.0;
    const double s = minimiseAlongLine(f, ShapeVector{}, d, kStartTolerance).lambda;
    ShapeVector X{};
    X[0] = s * 1.0;
    ShapeVector V{};
    V[0] = X[0];
    const double lambda = minimiseAlongLine(f, X, V, kStartTolerance).lambda;

    EXPECT_EQ(Q[0], X[0] + lambda * V[0]);
    EXPECT_EQ(used, bowl.points.size());
    EXPECT_EQ(tol1, kStartTolerance);  // no tolerance test for N = 1
}

TEST(DirectionSet, ShortFirstStageRestartsWithTheFinerStep) {
    // The minimum lies 0.036 from the start: the first stage moves by more
    // than tol2 but at most tol1, so tol1 drops by 0.1 (as float) and the
    // next pass ends the search.
    Bowl bowl;
    bowl.n = 2;
    bowl.minimum[0] = 0.03;
    bowl.minimum[1] = 0.02;
    bowl.H[0][0] = 1.0;
    bowl.H[1][1] = 1.0;
    double tol1 = kStartTolerance;
    const ShapeVector Q = minimiseDirectionSet(bowl.function(), 2, tol1, kFinalTolerance,
                                               ShapeVector{}, identityDirections(2));
    EXPECT_EQ(tol1, kStartTolerance * 0.10000000149011612);
    EXPECT_NEAR(Q[0], 0.03, 1e-3);
    EXPECT_NEAR(Q[1], 0.02, 1e-3);
}

// Line searches that answer with scripted steps and record what they were
// asked: start point, direction and first step.
struct ScriptedLineSearches {
    std::vector<double> steps;
    struct Call {
        ShapeVector X, V;
        double h;
    };
    std::vector<Call> calls;

    LineMinimiser minimiser() {
        return [this](const ShapeFunction&, const ShapeVector& X, const ShapeVector& V, double h) {
            calls.push_back({X, V, h});
            const double step = calls.size() <= steps.size() ? steps[calls.size() - 1] : 0.0;
            return LineSearchResult{step, 0.0, false};
        };
    }
};

void expectVector(const ShapeVector& actual, std::initializer_list<double> expected,
                  const char* what, int call) {
    ShapeVector e{};
    int k = 0;
    for (double v : expected) e[k++] = v;
    for (int j = 0; j < 10; ++j) EXPECT_NEAR(actual[j], e[j], 1e-15) << what << " of call " << call;
}

TEST(DirectionSet, StagesFollowTheHandWorkedTraceInTwoDimensions) {
    // Steps by call: stage 1 moves 0.3 along x1, 0.4 along x2 and extrapolates
    // by 0.5; stage 2 searches only the new second direction; stage 3 moves
    // by at most tol1, so tol1 drops and a pass from the extrapolated point
    // with steps 0 ends the search.
    ScriptedLineSearches script;
    script.steps = {0.3, 0.4, 0.5, 0.01, 0.02, 0.001, 0.0, 0.0, 0.0, 0.0};
    const ShapeFunction unused = [](const ShapeVector&) { return 0.0; };
    double tol1 = kStartTolerance;
    const ShapeVector Q = minimiseDirectionSet(unused, 2, tol1, kFinalTolerance, ShapeVector{},
                                               identityDirections(2), script.minimiser());
    const auto& c = script.calls;
    ASSERT_EQ(c.size(), 10u);

    // Stage 1.
    expectVector(c[0].X, {0, 0}, "X", 1), expectVector(c[0].V, {1, 0}, "V", 1);
    expectVector(c[1].X, {0.3, 0}, "X", 2), expectVector(c[1].V, {0, 1}, "V", 2);
    expectVector(c[2].X, {0.3, 0.4}, "X", 3), expectVector(c[2].V, {0.3, 0.4}, "V", 3);
    // New directions: d2 = (S1 A2 - T2^2 d1) / (T1 T2) = (-0.8, 0.6), d1 = A1 / T1 = (0.6, 0.8).
    // Stage 2 starts at XE = (0.45, 0.6) and searches d2 only.
    expectVector(c[3].X, {0.45, 0.6}, "X", 4), expectVector(c[3].V, {-0.8, 0.6}, "V", 4);
    // Its displacement is measured from the point before the extrapolation.
    expectVector(c[4].X, {0.442, 0.606}, "X", 5), expectVector(c[4].V, {0.142, 0.206}, "V", 5);
    // S1 = 0.5 (the extrapolation factor), S2 = 0.01: T1 = sqrt(0.2501), T2 = 0.01.
    const double T1 = std::sqrt(0.5 * 0.5 + 0.01 * 0.01);
    const double A2[] = {0.01 * -0.8, 0.01 * 0.6};
    const double A1[] = {0.5 * 0.6 + A2[0], 0.5 * 0.8 + A2[1]};
    const double d2[] = {(0.5 * A2[0] - 1e-4 * 0.6) / (T1 * 0.01),
                         (0.5 * A2[1] - 1e-4 * 0.8) / (T1 * 0.01)};
    const double d1[] = {A1[0] / T1, A1[1] / T1};
    const double XE[] = {0.442 + 0.02 * 0.142, 0.606 + 0.02 * 0.206};
    expectVector(c[5].X, {XE[0], XE[1]}, "X", 6), expectVector(c[5].V, {d2[0], d2[1]}, "V", 6);
    const double X3[] = {XE[0] + 0.001 * d2[0], XE[1] + 0.001 * d2[1]};
    expectVector(c[6].X, {X3[0], X3[1]}, "X", 7);
    expectVector(c[6].V, {X3[0] - 0.442, X3[1] - 0.606}, "V", 7);
    // T1 = sqrt(0.02^2 + 0.001^2) lies between tol2 and tol1: a new pass over
    // both directions with tol1 lowered by 0.1 (as float).
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c[i].h, kStartTolerance) << i;
    const double tol1Fine = kStartTolerance * 0.10000000149011612;
    for (int i = 7; i < 10; ++i) EXPECT_EQ(c[i].h, tol1Fine) << i;
    expectVector(c[7].X, {X3[0], X3[1]}, "X", 8), expectVector(c[7].V, {d1[0], d1[1]}, "V", 8);
    expectVector(c[8].V, {d2[0], d2[1]}, "V", 9);
    expectVector(c[9].V, {0, 0}, "V", 10);
    EXPECT_EQ(tol1, tol1Fine);
    expectVector(Q, {X3[0], X3[1]}, "result", 0);
}

TEST(DirectionSet, EndsOnAFunctionThatIsFlatEverywhere) {
    // A shape-independent energy (a pure liquid drop) must not keep the
    // stages going: each line search returns its first step, so without a
    // stop the stage length never drops below tol1.
    for (int n = 1; n <= 4; ++n) {
        std::size_t evaluations = 0;
        const ShapeFunction flat = [&](const ShapeVector&) {
            if (++evaluations > 10000) throw std::runtime_error("search does not end");
            return -1624.9;
        };
        ShapeVector P{};
        P[9] = 0.7;
        double tol1 = kStartTolerance;
        const ShapeVector Q =
            minimiseDirectionSet(flat, n, tol1, kFinalTolerance, P, identityDirections(n));
        // One stage: N + 1 line searches of three evaluations each.
        EXPECT_EQ(evaluations, 3u * (n + 1)) << n;
        EXPECT_EQ(Q[9], 0.7) << n;
        EXPECT_EQ(tol1, kStartTolerance) << n;
    }
}

TEST(DirectionSet, RejectsADimensionOutsideTheShape) {
    Bowl bowl = coupledBowl(1);
    double tol1 = kStartTolerance;
    for (int n : {0, 11}) {
        EXPECT_THROW(minimiseDirectionSet(bowl.function(), n, tol1, kFinalTolerance,
                                          ShapeVector{}, identityDirections(1)),
                     std::invalid_argument);
    }
}

}  // namespace
}  // namespace emass

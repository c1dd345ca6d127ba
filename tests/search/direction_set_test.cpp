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
    int n;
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
    Bowl b{n};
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
    Bowl bowl{2};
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

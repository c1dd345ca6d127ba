// Line minimisation on functions whose minima and trial positions are known.
#include <gtest/gtest.h>

#include <vector>

#include "search/line_search.hpp"

namespace emass {
namespace {

// A function of the position along the x1 axis that records every position
// at which it is evaluated.
struct AlongAxis {
    std::vector<double> positions;
    double (*profile)(double);
    double scale = 1.0;
    double offset = 0.0;

    ShapeFunction function() {
        return [this](const ShapeVector& x) {
            positions.push_back(x[0]);
            return offset + scale * profile(x[0]);
        };
    }
};

ShapeVector unitX1() {
    ShapeVector v{};
    v[0] = 1.0;
    return v;
}

TEST(LineSearch, ConstantFunctionReturnsFirstStepAfterThreeEvaluations) {
    AlongAxis f{{}, [](double) { return -7.5; }};
    const LineSearchResult r = minimiseAlongLine(f.function(), ShapeVector{}, unitX1(), 0.05);
    EXPECT_EQ(r.lambda, 0.05);
    EXPECT_EQ(r.energy, -7.5);
    EXPECT_TRUE(r.flat);
    EXPECT_EQ(f.positions, (std::vector<double>{0.0, 0.05, 0.1}));
}

TEST(LineSearch, DownhillStepsDoubleForwardAndEndAtTheParabolaVertex) {
    // f(h) < f(0): trial positions h, 2h, 4h, 8h, 16h, then the vertex.
    AlongAxis f{{}, [](double t) { return (t - 0.37) * (t - 0.37) - 5.0; }};
    const double h = 0.05;
    const LineSearchResult r = minimiseAlongLine(f.function(), ShapeVector{}, unitX1(), h);
    ASSERT_EQ(f.positions.size(), 7u);
    const double expected[] = {0.0, h, 2 * h, 4 * h, 8 * h, 16 * h};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(f.positions[k], expected[k]) << k;
    EXPECT_NEAR(f.positions[6], 0.37, 1e-14);
    EXPECT_EQ(r.lambda, f.positions[6]);
    EXPECT_NEAR(r.energy, -5.0, 1e-14);
    EXPECT_FALSE(r.flat);
}

TEST(LineSearch, UphillFirstStepTurnsBackWithDoublingSteps) {
    // f(h) > f(0): trial positions -h, -3h, -7h, -15h, then the vertex at -1.
    AlongAxis f{{}, [](double t) { return (t + 1.0) * (t + 1.0) - 20.0; }};
    const double h = 0.1;
    const LineSearchResult r = minimiseAlongLine(f.function(), ShapeVector{}, unitX1(), h);
    ASSERT_EQ(f.positions.size(), 7u);
    const double expected[] = {0.0, h, -h, -3 * h, -7 * h, -15 * h};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(f.positions[k], expected[k]) << k;
    EXPECT_NEAR(r.lambda, -1.0, 1e-14);
}

TEST(LineSearch, PointsAreFormedAlongTheDirectionFromTheStart) {
    ShapeVector X{};
    ShapeVector V{};
    for (int k = 0; k < 10; ++k) {
        X[k] = 0.1 * k - 0.3;
        V[k] = (k % 3) - 1.0;
    }
    std::vector<ShapeVector> points;
    // Minimum of the distance to X + 0.37 V lies at t = 0.37.
    const ShapeFunction f = [&](const ShapeVector& x) {
        points.push_back(x);
        double sum = 0.0;
        for (int k = 0; k < 10; ++k) {
            const double e = x[k] - (X[k] + 0.37 * V[k]);
            sum += e * e;
        }
        return sum - 3.0;
    };
    const LineSearchResult r = minimiseAlongLine(f, X, V, 0.05);
    EXPECT_NEAR(r.lambda, 0.37, 1e-12);
    EXPECT_EQ(points.front(), X);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(points[1][k], X[k] + 0.05 * V[k]);
}

// The refinement ends when the value changes by less than 1 % of the current
// value, or by less than 0.01 when the current value is below 0.1 in size.
// Each case scales a parabola (vertex 0.37, bracket 0.2 / 0.4 / 0.8) so that
// the first interpolated point changes the value at cur (t = 0.4) by `change`:
// one refinement gives 7 evaluations, a second one 8.
struct ConvergenceCase {
    const char* name;
    double valueAtCur;
    double change;
    std::size_t evaluations;
};

class LineSearchConvergence : public ::testing::TestWithParam<ConvergenceCase> {};

TEST_P(LineSearchConvergence, EndsAfterTheExpectedRefinements) {
    const ConvergenceCase c = GetParam();
    const double scale = c.change / (0.03 * 0.03);
    AlongAxis f{{}, [](double t) { return (t - 0.37) * (t - 0.37); }, scale,
                c.valueAtCur - c.change};
    const LineSearchResult r = minimiseAlongLine(f.function(), ShapeVector{}, unitX1(), 0.05);
    EXPECT_EQ(f.positions.size(), c.evaluations);
    EXPECT_NEAR(r.lambda, 0.37, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSearchConvergence,
    ::testing::Values(
        // At -1000 any change below 10 ends the refinement.
        ConvergenceCase{"relative_below", -1000.0, 5.0, 7},
        ConvergenceCase{"relative_above", -1000.0, 15.0, 8},
        // Near 0 the test is absolute: 0.005 ends it although it is 10 % of 0.05.
        ConvergenceCase{"absolute_below", 0.05, 0.005, 7},
        ConvergenceCase{"absolute_above", 0.05, 0.02, 8},
        // From 0.1 on the test is relative again: 0.005 is 2.5 % of 0.2.
        ConvergenceCase{"relative_small_value", 0.2, 0.005, 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace emass

// The shape search over the energy of a nucleus: final evaluation at the
// minimum, the shape overwritten, the minimum noted in the trace.
#include <gtest/gtest.h>

#include <vector>

#include "search/shape_search.hpp"

namespace emass {
namespace {

// A flat liquid drop (E_LD = -A at every shape) plus a shell correction with
// its minimum at beta2 0.12, beta3 0.04, beta4 -0.05, beta6 0.03.
double fakeShell(const MicroscopicRequest& r) {
    if (r.kind != 0) return 0.0;
    auto sq = [](double v) { return v * v; };
    return sq(r.beta2 - 0.12) + sq(r.beta3 - 0.04) + sq(r.beta4 + 0.05) + sq(r.beta6 - 0.03);
}

TEST(ShapeSearch, ReturnsTheEnergyAtTheMinimumAndOverwritesTheShape) {
    ModelParameters params;
    params.av = -1.0;
    params.c1 = 1.0;
    const std::vector<std::vector<double>> minima = {
        {0.12}, {0.12, -0.05}, {0.12, -0.05, 0.03}, {0.12, 0.04, -0.05, 0.03}};

    for (int ndim = 1; ndim <= 4; ++ndim) {
        EventList trace;
        EnergyContext ctx{&params, ndim, 100.0, 50.0, &trace, fakeShell};
        ShapeVector shape{};
        for (int k = ndim; k < 10; ++k) shape[k] = 0.25 * k;
        const ShapeVector given = shape;

        const SearchResult r = searchShape(ctx, shape);

        for (int k = 0; k < ndim; ++k) EXPECT_NEAR(shape[k], minima[ndim - 1][k], 2e-3) << ndim;
        for (int k = ndim; k < 10; ++k) EXPECT_EQ(shape[k], given[k]) << ndim;

        // Energy and shell correction belong to the returned shape.
        EventList again;
        EnergyContext fresh{&params, ndim, 100.0, 50.0, &again, fakeShell};
        const EnergyEvaluation atShape = totalEnergy(fresh, shape);
        EXPECT_EQ(r.energy, atShape.energy);
        EXPECT_EQ(r.shellCorrection, atShape.Esh);
        // The parts it carries are those of that evaluation.
        EXPECT_EQ(r.atMinimum.energy, atShape.energy);
        EXPECT_EQ(r.atMinimum.ELD, atShape.ELD);
        EXPECT_EQ(r.atMinimum.S, atShape.S);
        EXPECT_EQ(r.atMinimum.beta2, atShape.beta2);

        // The last evaluation traced is the one at the minimum; then the
        // minimum with E, Esh and the shape, of which NDIM components vary.
        const std::vector<CalculationEvent>& out = trace.events;
        ASSERT_GE(out.size(), 2u);
        ASSERT_EQ(again.events.size(), 1u);
        EXPECT_EQ(out[out.size() - 2], again.events[0]);
        EXPECT_EQ(out.back(), CalculationEvent(SearchMinimum{r.energy, r.shellCorrection, ndim, shape}));
    }
}

TEST(ShapeSearch, RepeatedSearchFromTheSameStartIsIdentical) {
    ModelParameters params;
    params.av = -1.0;
    params.c1 = 1.0;
    EventList first, second;
    EnergyContext a{&params, 2, 100.0, 50.0, &first, fakeShell};
    EnergyContext b{&params, 2, 100.0, 50.0, &second, fakeShell};
    ShapeVector s1{}, s2{};
    s1[0] = s2[0] = -0.2;
    const SearchResult r1 = searchShape(a, s1);
    const SearchResult r2 = searchShape(b, s2);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(r1.energy, r2.energy);
    EXPECT_EQ(first.events, second.events);
}

}  // namespace
}  // namespace emass

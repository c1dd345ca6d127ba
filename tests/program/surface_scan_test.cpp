// The potential-energy-surface scan with a cheap injected shell correction:
// the grid, the rows of a nucleus's block and the weights of the mean energy.
// (The blocks a run writes after the rows: tests/runtime/dialogue_loop_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "program/compute_nucleus.hpp"
#include "program/parameter_sets.hpp"
#include "program/surface_scan.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::RunSettings;
using emass::SurfaceValue;
using emass::testing::linesOf;

RunSettings settingsFor(int NDIM, bool pes) {
    RunSettings s;
    s.KEY = 0;
    s.setLabel = "KR";
    s.params = emass::krParameterSet().params;
    s.NDIM = NDIM;
    s.pesScan = pes;
    s.Zmin = 50;
    s.Zmax = 50;
    return s;
}

// A shell correction that depends on the shape, so that every grid point has
// its own energy: neutrons 3 beta2 + beta3 + 2 beta4, protons -1.
emass::MicroscopicFunction cheapShellCorrection() {
    return [](const emass::MicroscopicRequest& r) {
        return r.kind == 0 ? 3.0 * r.beta2 + r.beta3 + 2.0 * r.beta4 : -1.0;
    };
}

// Each search stays at its start and returns energy -800 - k, so the fifth
// start (k = 4) wins with Eth = -804.
emass::NucleusMethods cheapMethods() {
    emass::NucleusMethods m;
    m.search = [k = 0](emass::EnergyContext& ctx, emass::ShapeVector&) mutable {
        const double e = -800.0 - (k++ % 5);
        return emass::SearchResult{e, 0.5};
    };
    m.microscopic = [](emass::EventSink&) { return cheapShellCorrection(); };
    return m;
}

TEST(SurfaceScan, GridByRepeatedSinglePrecisionSteps) {
    const std::vector<emass::SurfaceGridPoint>& grid = emass::surfaceGrid();
    ASSERT_EQ(grid.size(), 629u);
    // Built independently: float constants widened, then added in double.
    double x1 = static_cast<double>(-0.36f);
    for (int i = 0; i < 37; ++i, x1 += static_cast<double>(0.02f)) {
        double x2 = static_cast<double>(-0.16f);
        for (int j = 0; j < 17; ++j, x2 += static_cast<double>(0.02f)) {
            const emass::SurfaceGridPoint& p = grid[static_cast<std::size_t>(17 * i + j)];
            ASSERT_EQ(p.x1, x1) << i << " " << j;
            ASSERT_EQ(p.x2, x2) << i << " " << j;
        }
    }
    EXPECT_NE(grid.back().x1, 0.36);  // close to, not at, the decimal end points
    EXPECT_NEAR(grid.back().x1, 0.36, 1e-6);
    EXPECT_NEAR(grid.back().x2, 0.16, 1e-6);
}

TEST(SurfaceScan, OneMeVWeights) {
    const double e1 = std::exp(-1.0);
    const struct {
        const char* what;
        std::vector<SurfaceValue> values;
        double Eth;
        double mean;
    } cases[] = {
        {"a grid energy equal to Eth has weight 1", {{-10.0, 0}}, -10.0, -10.0},
        {"one MeV above Eth weighs exp(-1)", {{-10.0, 0}, {-9.0, 0}}, -10.0, (-10.0 + e1 * -9.0) / (1.0 + e1)},
        {"one MeV below Eth weighs e", {{-11.0, 0}, {-10.0, 0}}, -10.0,
         (std::exp(1.0) * -11.0 + -10.0) / (std::exp(1.0) + 1.0)},
        {"points far above contribute nothing", {{-10.0, 0}, {790.0, 0}, {-10.0, 0}}, -10.0, -10.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(emass::weightedMeanEnergy(c.values, c.Eth), c.mean) << c.what;
}

TEST(SurfaceScan, NDIM1RowsOfAnOuterPassShareTheirEnergy) {
    const RunSettings s = settingsFor(1, true);
    emass::CollectedOutput out;
    const emass::NucleusOutcome outcome = emass::computeNucleus(s, {100, 50, 0, 0}, cheapMethods(), out);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.result->bestEnergy, -802.0);  // the third of the three starts of NDIM 1
    const std::vector<std::string> rows = linesOf(out.texts().pesBlock);
    ASSERT_EQ(rows.size(), 633u);
    for (int i = 0; i < 37; ++i) {
        const std::string first = rows[4 + 17 * static_cast<std::size_t>(i)].substr(31);
        for (int j = 1; j < 17; ++j) EXPECT_EQ(rows[4 + 17 * static_cast<std::size_t>(i) + j].substr(31), first);
    }
    EXPECT_NE(rows[4].substr(31), rows[4 + 17].substr(31));
}

}  // namespace

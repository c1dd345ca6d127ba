// The potential-energy-surface scan with a cheap injected shell correction:
// the block layout in PES.DAT, the grid, the console records and the weights
// of the mean energy.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "io/fortran_format.hpp"
#include "program/nucleus_loop.hpp"
#include "program/parameter_sets.hpp"
#include "program/surface_scan.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::RunSettings;
using emass::SurfaceValue;
using emass::testing::linesOf;
using emass::testing::RunFolder;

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
        *ctx.console << " search\n";
        const double e = -800.0 - (k++ % 5);
        return emass::SearchResult{e, 0.5};
    };
    m.microscopic = [](std::ostream&) { return cheapShellCorrection(); };
    return m;
}

struct LoopOutput {
    std::string console, emass, pes;
};

LoopOutput runLoop(const RunSettings& settings, const std::string& answers) {
    RunFolder folder;
    emass::RunFiles files;
    files.emassDat.open(folder / "EMASS.DAT");
    if (settings.pesScan) files.pesDat.open(folder / "PES.DAT");
    std::string table;
    for (int i = 0; i < 2185; ++i) table += "1 1 7.289\n";
    files.massTable.emplace(table, "AME2003.dat");
    std::istringstream in(answers);
    emass::io::FreeFormReader reader(in, "console");
    std::ostringstream console;
    emass::runNucleusLoop(settings, files, reader, console, cheapMethods());
    files.emassDat.close();
    files.pesDat.close();
    return {console.str(), folder.read("EMASS.DAT"), settings.pesScan ? folder.read("PES.DAT") : ""};
}

std::vector<double> numbersOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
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

TEST(SurfaceScan, BlockFollowsTheRowAndHoldsTheWholeGrid) {
    const LoopOutput out = runLoop(settingsFor(2, true), "100 101\n");
    const std::vector<std::string> pes = linesOf(out.pes);
    ASSERT_EQ(pes.size(), 2u * (4 + 629));
    const std::vector<emass::SurfaceGridPoint>& grid = emass::surfaceGrid();

    std::vector<std::string> traces = linesOf(out.console);
    for (int n = 0; n < 2; ++n) {
        const std::size_t b = static_cast<std::size_t>(n) * 633;
        const double A = 100 + n;
        EXPECT_EQ(pes[b + 0], n == 0 ? " A, Z = 100 50" : " A, Z = 101 50");
        EXPECT_EQ(pes[b + 1], "");
        EXPECT_EQ(pes[b + 2], "      BETA2,     BETA4,    ENERGY,    ESH ");
        EXPECT_EQ(pes[b + 3], " ===============================================");
        EXPECT_EQ(pes[b + 4].substr(0, 31), "       -0.360000      -0.160000");
        EXPECT_EQ(pes[b + 4 + 17].substr(0, 31), "       -0.340000      -0.160000");
        EXPECT_EQ(pes[b + 4 + 628].substr(0, 31), "        0.360000       0.160000");

        // Every row holds its grid point and the energy of that shape, as
        // an energy context evaluates it on its own.
        emass::EnergyContext ctx;
        const RunSettings s = settingsFor(2, true);
        std::ostringstream ignored;
        ctx.params = &s.params;
        ctx.NDIM = 2;
        ctx.A = A;
        ctx.Z = 50;
        ctx.console = &ignored;
        ctx.microscopic = cheapShellCorrection();
        std::vector<SurfaceValue> values;
        for (std::size_t k = 0; k < 629; ++k) {
            const double E = emass::totalEnergy(ctx, emass::ShapeVector{grid[k].x1, grid[k].x2});
            values.push_back({E, ctx.Esh});
            ASSERT_EQ(pes[b + 4 + k], emass::io::formatRecord("1X, 4F15.6", {grid[k].x1, grid[k].x2, E, ctx.Esh})
                                          .substr(0, 61))
                << k;
        }
        // Console: five search lines, the three summary records, 629 trace
        // lines, then A, Z, Eth and the weighted mean.
        const std::size_t c = 1 + static_cast<std::size_t>(n) * (5 + 3 + 629 + 1);  // after the range prompt
        EXPECT_EQ(traces[c], " search");
        EXPECT_EQ(traces[c + 6], " Eth, Eexp, ESH, BETA = ");
        EXPECT_EQ(traces[c + 8], ignored.str().substr(0, ignored.str().find('\n')));
        EXPECT_EQ(traces[c + 8 + 629] + "\n",
                  emass::surfaceMeanRecord(A, 50, -804.0, emass::weightedMeanEnergy(values, -804.0)));
        const std::vector<double> mean = numbersOf(traces[c + 8 + 629]);
        ASSERT_EQ(mean.size(), 4u);
        EXPECT_EQ(mean[0], A);
        EXPECT_EQ(mean[2], -804.0);
    }
    EXPECT_EQ(traces.size(), 1 + 2 * (5 + 3 + 629 + 1u));
}

TEST(SurfaceScan, NoBlockWithoutTheAnswer) {
    const LoopOutput out = runLoop(settingsFor(2, false), "100 100\n");
    EXPECT_EQ(linesOf(out.console).size(), 1 + 5 + 3u);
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
    RunSettings s = settingsFor(1, true);
    std::ostringstream console, pes;
    emass::scanSurface(s, 100, 50, -804.0, console, pes, cheapMethods());
    const std::vector<std::string> rows = linesOf(pes.str());
    ASSERT_EQ(rows.size(), 633u);
    for (int i = 0; i < 37; ++i) {
        const std::string first = rows[4 + 17 * static_cast<std::size_t>(i)].substr(31);
        for (int j = 1; j < 17; ++j) EXPECT_EQ(rows[4 + 17 * static_cast<std::size_t>(i) + j].substr(31), first);
    }
    EXPECT_NE(rows[4].substr(31), rows[4 + 17].substr(31));
}

}  // namespace

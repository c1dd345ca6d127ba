// Runs that stop in mid-search: the stop text is the last console line, the
// exit status says so, and every row finished before the stop stands whole
// in EMASS.DAT.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "geometry/surface_distance.hpp"
#include "runtime/dialogue_run.hpp"
#include "runtime/exit_status.hpp"
#include "search/shape_search.hpp"
#include "shape/shape_reference.hpp"
#include "support/robustness_run.hpp"
#include "woods_saxon/shape_setup.hpp"

namespace {

using emass::testing::linesOf;
using emass::testing::resultRows;
using emass::testing::RunFolder;

// A parameter set "USER" of a surface term and a pairing term only, with
// stiffness factors below zero. 16O (even-even, pairing -10 x 2 / A^1/3)
// has a negative liquid-drop energy and the stiffness keeps it spherical;
// 17O (pairing -10 / A^1/3) has a positive one, which the same stiffness
// turns into an energy that falls without end as the shape deforms: its
// search drives the coefficients to shapes that the surface set-up refuses.
const char* const kRunawayKr = "0 1 0 0 0 -10 0 -1 0\n-47.48 1.384 0.784 26.3 1 0\n";

std::string lastLine(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? "" : lines.back();
}

TEST(RobustnessStop, RealShapesThatStopTheSearchKeepTheFinishedRows) {
    struct Case {
        const char* stop;
        const char* inputKr;
        const char* answers;
        std::size_t rows;       // finished before the stop
        std::size_t rowLength;  // 1X, 2I6 and the F12.4 values of NDIM
        const char* errors = "";  // standard error: the stop itself goes to the console
    };
    const Case cases[] = {
        // beta4 grows until the radius turns negative between the poles.
        {"RSURNEGA", kRunawayKr, "2\n0\n2\n8 8\n16 17\n", 1, 1 + 12 + 7 * 12},
        // beta3 grows until the surface no longer cuts the z axis.
        {"ZERU1U2", kRunawayKr, "2\n0\n4\n8 8\n16 17\n", 1, 1 + 12 + 9 * 12},
        // Volume and surface terms whose sum is infinity minus infinity make
        // every energy NaN (a radius parameter of 0, which did so too, is
        // refused when INPUT.KR is read).
        {"ENERGYNAN", "1e308 -1e308 0.717 29.28 1.449 -5.51 0.0086 -0.47 0.727\n-47.48 1.384 0.784 26.3 1 0\n",
         "2\n0\n2\n8 8\n16 17\n", 0, 0,
         // They do not fit the header's columns, which is said.
         "emass: EMASS.DAT: the parameter line of the header: av does not fit its 9 columns and is written as "
         "asterisks\n"
         "emass: EMASS.DAT: the parameter line of the header: as does not fit its 9 columns and is written as "
         "asterisks\n"},
        // A volume term of -1e308 makes the energy of the sphere -Infinity, a
        // stiffness coefficient g1 of 1e300 that of the first deformed shape.
        {"ENERGYNAN", "-1e308 18.23 0.717 29.28 1.449 -5.51 0.0086 -0.47 0.727\n-47.48 1.384 0.784 26.3 1 0\n",
         "2\n0\n2\n8 8\n16 17\n", 0, 0,
         "emass: EMASS.DAT: the parameter line of the header: av does not fit its 9 columns and is written as "
         "asterisks\n"},
        {"ENERGYNAN", "-15.58 18.23 0.717 29.28 1.449 -5.51 1e300 -0.47 0.727\n-47.48 1.384 0.784 26.3 1 0\n",
         "2\n0\n2\n8 8\n16 17\n", 0, 0,
         "emass: EMASS.DAT: the parameter line of the header: g1 does not fit its 9 columns and is written as "
         "asterisks\n"},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        folder.linkStandardMassTable();
        folder.write("INPUT.KR", c.inputKr);
        const emass::testing::RunOutcome o = emass::testing::runEmass(folder, c.answers);
        EXPECT_EQ(o.status, emass::kExitStop) << c.stop << ": " << o.err;
        EXPECT_EQ(lastLine(o.out), std::string(" ") + c.stop) << c.stop;
        EXPECT_EQ(o.err, c.errors) << c.stop;
        const std::string table = folder.read("EMASS.DAT");
        ASSERT_FALSE(table.empty()) << c.stop;
        EXPECT_EQ(table.back(), '\n') << c.stop << ": the file ends on a whole line";
        const std::vector<std::string> rows = resultRows(table);
        ASSERT_EQ(rows.size(), c.rows) << c.stop << "\n" << table;
        for (const std::string& row : rows) {
            EXPECT_EQ(row.substr(0, 13), "     16     8") << c.stop;
            EXPECT_EQ(row.size(), c.rowLength) << c.stop << ": " << row;
        }
        EXPECT_EQ(linesOf(table).size(), 10 + c.rows) << c.stop << ": header and rows only";
    }
}

// The bracket fault of the surface distance is out of reach of real shapes:
// the second nucleus's first microscopic call meets it on a surface mesh
// with a damaged entry, through the real distance search, and the run stops
// as it would.
TEST(RobustnessStop, BisectionStopKeepsTheFinishedRows) {
    RunFolder folder;
    folder.linkStandardMassTable();
    emass::NucleusMethods methods;
    methods.search = [](emass::EnergyContext& ctx, emass::ShapeVector& shape) { return emass::searchShape(ctx, shape); };
    methods.microscopic = [](emass::EventSink& records) {
        return emass::MicroscopicFunction([&records](const emass::MicroscopicRequest& r) {
            if (r.A == 17.0) {
                emass::Calculation calc(records);
                emass::test::setUpShape(calc, {});
                calc.mesh.meshIntervals = 50;
                calc.shape.reflectionSymmetry = emass::ReflectionSymmetry::Asymmetric;
                emass::buildSurfaceMesh(calc.mesh, calc.shape);
                calc.mesh.meshSlope[36] = 10.0f;
                emass::surfaceDistance(calc.mesh, calc.shape, records, -0.5f, 0.5f);
            }
            return 0.0;
        });
    };
    std::istringstream answers("0\n0\n8 8\n16 17\n");
    std::ostringstream console, errors;
    const int status = emass::runWithExitStatus(
        [&] { emass::runProgram(answers, console, folder.path(), methods); }, console, errors);
    EXPECT_EQ(status, emass::kExitStop) << errors.str();
    const std::string out = console.str();
    const std::string ending = "\n\n\n BISEC OUT OF RANGE\n\n\n\n BISEC\n";
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
    const std::string table = folder.read("EMASS.DAT");
    const std::vector<std::string> rows = resultRows(table);
    ASSERT_EQ(rows.size(), 1u) << table;
    EXPECT_EQ(rows[0].substr(0, 13), "     16     8");
    EXPECT_EQ(rows[0].size(), 1u + 12 + 7 * 12);
    EXPECT_EQ(table.back(), '\n');
}

}  // namespace

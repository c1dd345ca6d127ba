// Fields written as asterisks are named with their file, nucleus and column;
// a sound record is passed over in silence.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "program/result_records.hpp"
#include "program/surface_scan.hpp"
#include "core/model_parameters.hpp"
#include "program/field_overflow.hpp"

namespace {

using emass::OverflowWatch;

TEST(FieldOverflow, NamesEveryFieldOfAsterisks) {
    emass::ShapeVector shape{};
    shape[0] = 0.25;
    const std::string goodRow = emass::resultRow(2, 16, 8, shape, -1.5, -127.6, -126.9, -4.7, -4.0);
    const std::string badRow = emass::resultRow(2, 16, 8, shape, -1.5, 1e30, -126.9, 1e30, -4.0);
    emass::ModelParameters p{};
    p.R0 = 1.2;
    p.A0 = 0.7;
    emass::ModelParameters hugeZcoul = p;
    hugeZcoul.ZCOUL = 1e7;
    hugeZcoul.av = -1e6;
    const emass::SurfaceGridPoint point{0.1, 0.02};
    struct Case {
        const char* what;
        int NDIM;
        std::function<void(OverflowWatch&)> write;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        {"a sound header, row, block and summary", 2,
         [&](OverflowWatch& w) {
             w.resultText(emass::parameterHeader("KR", p) + emass::columnHeader(2));
             w.resultText(goodRow);
             w.surfaceText(emass::surfaceBlockHeader(16, 8) + emass::surfaceRow(point, {-120.5, -1.2}));
             w.consoleText(emass::nucleusSummary(2, -126.9, -127.6, -1.5, shape));
         },
         {}},
        {"a mass excess of 1e30 in the table", 2, [&](OverflowWatch& w) { w.resultText(badRow); },
         {"emass: EMASS.DAT: the row of A = 16, Z = 8: Eexp does not fit its 12 columns and is written as "
          "asterisks",
          "emass: EMASS.DAT: the row of A = 16, Z = 8: Mexp does not fit its 12 columns and is written as "
          "asterisks"}},
        {"a row written in two pieces", 2,
         [&](OverflowWatch& w) {
             w.resultText(badRow.substr(0, 30));
             w.resultText(badRow.substr(30));
         },
         {"emass: EMASS.DAT: the row of A = 16, Z = 8: Eexp does not fit its 12 columns and is written as "
          "asterisks",
          "emass: EMASS.DAT: the row of A = 16, Z = 8: Mexp does not fit its 12 columns and is written as "
          "asterisks"}},
        {"a huge ZCOUL and av in the header", 2,
         [&](OverflowWatch& w) { w.resultText(emass::parameterHeader("USER", hugeZcoul)); },
         {"emass: EMASS.DAT: the parameter line of the header: av does not fit its 9 columns and is written as "
          "asterisks",
          "emass: EMASS.DAT: the parameter line of the header: ZCOUL does not fit its 6 columns and is written as "
          "asterisks"}},
        {"a surface energy too large, named once per nucleus", 4,
         [&](OverflowWatch& w) {
             w.surfaceText(emass::surfaceBlockHeader(17, 8));
             for (int k = 0; k < 3; ++k) w.surfaceText(emass::surfaceRow(point, {-3e9, -1.2}));
             w.surfaceText(emass::surfaceBlockHeader(18, 8) + emass::surfaceRow(point, {-3e9, 2e9}));
         },
         {"emass: PES.DAT: the surface of A = 17, Z = 8: ENERGY does not fit its 15 columns and is written as "
          "asterisks",
          "emass: PES.DAT: the surface of A = 18, Z = 8: ENERGY does not fit its 15 columns and is written as "
          "asterisks",
          "emass: PES.DAT: the surface of A = 18, Z = 8: ESH does not fit its 15 columns and is written as "
          "asterisks"}},
        {"a console summary after the trace line of its nucleus", 1,
         [&](OverflowWatch& w) {
             w.consoleText("    16.    8.   0.000   0.000   0.000   0.000        -1.5000      -126.9000\n");
             w.consoleText(emass::nucleusSummary(1, -126.9, 1e30, -1.5, shape));
         },
         {"emass: the console summary of A = 16, Z = 8: Eexp does not fit its 12 columns and is written as "
          "asterisks"}},
        {"a console summary of a nucleus named by the run", 3,
         [&](OverflowWatch& w) {
             w.nucleusStarts(20, 9);
             emass::ShapeVector big{};
             big[2] = 1e6;
             w.consoleText(emass::nucleusSummary(3, -1e12, -127.6, -1.5, big));
         },
         {"emass: the console summary of A = 20, Z = 9: Eth does not fit its 12 columns and is written as "
          "asterisks",
          "emass: the console summary of A = 20, Z = 9: Beta6 does not fit its 8 columns and is written as "
          "asterisks"}},
    };
    for (const Case& c : cases) {
        std::ostringstream errors;
        OverflowWatch watch(errors, c.NDIM);
        c.write(watch);
        std::vector<std::string> notes;
        std::istringstream in(errors.str());
        for (std::string line; std::getline(in, line);) notes.push_back(line);
        EXPECT_EQ(notes, c.notes) << c.what;
    }
}

}  // namespace

// The console text of what the calculation notes: every kind of event in
// the exact form the console has always shown it, and the sink that writes
// them as they come.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/nucleon_kind.hpp"
#include "program/console_records.hpp"

namespace emass {
namespace {

// Feeds hand-built events through consoleRecord and through the ConsoleRecords sink and compares
// the resulting strings character by character. The first test holds the literal texts, one row
// for each case. The second trusts consoleRecord for the wording and checks only when and in what
// order the sink writes to its stream. A changed text therefore fails the first test alone, while
// a sink that buffers, reorders or decorates events fails the second.
TEST(ConsoleRecords, EveryEventHasTheTextOfTheConsole) {
    using Reason = SpectrumNotSound::Reason;
    // The values are chosen so that rounding shows: 0.6000000238418579 is 0.6 in single precision
    // widened to double and must print as 0.600, and 1.23456 must print as 1.2346. The 9.0 entries
    // lie beyond the stated NDIM, so a 9.0000 in the output would mean the count was ignored.
    const struct {
        const char* what;
        CalculationEvent event;
        const char* text;
    } cases[] = {
        {"trace line, beta2 held at 0.6",
         EvaluationTrace{208.0, 82.0, 0.6000000238418579, 0.0, 0.0, 0.0, 0.0, -212.43664},
         "   208.   82.   0.600   0.000   0.000   0.000         0.0000      -212.4366\n"},
        {"trace line, four coefficients and Esh",
         EvaluationTrace{42.0, 20.0, -0.15, 0.05, 0.1, -0.02, 1.23456, -361.98766},
         "    42.   20.  -0.150   0.050   0.100  -0.020         1.2346      -361.9877\n"},
        {"search line, NDIM 2", SearchMinimum{-1636.438, 2.5, 2, {0.2, -0.05, 9.0}},
         "   -1636.4380      2.5000      0.2000     -0.0500\n"},
        {"search line, NDIM 1: the further components are not shown", SearchMinimum{-7.0, 0.25, 1, {0.3, 9.0}},
         "      -7.0000      0.2500      0.3000\n"},
        {"energy not a number", EnergyNotFinite{true}, " THE ENERGY IS NOT A NUMBER AT THIS SHAPE\n"},
        {"energy infinite", EnergyNotFinite{false}, " THE ENERGY IS INFINITE AT THIS SHAPE\n"},
        {"block not converged", BlockNotConverged{12}, "\n\n NO CONVERGENCE IN QL  N = 12\n\n\n\n"},
        {"shell correction not converged", ShellCorrectionNotConverged{1, 60, -7.25f, 81.5f},
         " SHELL CORRECTION NOT CONVERGED: KIND 1, PASSES  60, LAMBDA     -7.2500, COUNT   81.5000\n"},
        {"neutron spectrum not converged", SpectrumNotSound{Neutron, Reason::BlockNotConverged},
         " THE SINGLE-PARTICLE SPECTRUM OF THE NEUTRONS DID NOT CONVERGE\n"},
        {"proton level not finite", SpectrumNotSound{Proton, Reason::LevelNotFinite},
         " A SINGLE-PARTICLE LEVEL OF THE PROTONS IS NOT FINITE\n"},
        {"proton shell correction not finite", SpectrumNotSound{Proton, Reason::ShellCorrectionNotFinite},
         " THE SHELL CORRECTION OF THE PROTONS IS NOT FINITE\n"},
        {"bisection out of range", BisectionOutOfRange{}, "\n\n\n BISEC OUT OF RANGE\n\n\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(consoleRecord(c.event), c.text) << c.what;
}

TEST(ConsoleRecords, TheSinkWritesEachEventAsItComes) {
    std::ostringstream out;
    ConsoleRecords records(out);
    const EvaluationTrace trace{16.0, 8.0, 0.1, 0.0, 0.0, 0.0, -0.5, -120.0};
    records.note(trace);
    // This stands before the second note, since a sink that saved its text for later would still
    // pass the comparison at the end.
    EXPECT_EQ(out.str(), consoleRecord(trace)) << "written at once, not when the calculation ends";
    records.note(BlockNotConverged{3});
    records.note(SpectrumNotSound{Neutron});
    // Plain concatenation is expected, so the sink may add no separator or heading of its own
    // between records.
    EXPECT_EQ(out.str(), consoleRecord(trace) + consoleRecord(BlockNotConverged{3}) +
                             consoleRecord(SpectrumNotSound{Neutron}));
}

}  // namespace
}  // namespace emass

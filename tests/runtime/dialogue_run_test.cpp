// The dialogue's run in a folder, with stand-ins for the shape search and
// the shell correction: the files it writes and when (the header, each row
// flushed before the next nucleus, the console streamed as it is computed,
// the blocks of the surface scan after their rows), the settings kept beside
// the results, the first answer that ends the run, and the files of an
// earlier run left as they are when an answer is refused.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "program/console_records.hpp"
#include "program/mass_table.hpp"
#include "program/surface_scan.hpp"
#include "runtime/dialogue_run.hpp"
#include "runtime/exit_status.hpp"
#include "runtime/resume.hpp"
#include "runtime/run_record.hpp"
#include "support/dialogue_texts.hpp"
#include "support/recording_search.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::RunSettings;
using emass::SurfaceValue;
using emass::testing::fillerTable;
using emass::testing::kAPrompt;
using emass::testing::kKeyPrompt;
using emass::testing::kPesPrompt;
using emass::testing::kZPrompt;
using emass::testing::linesOf;
using emass::testing::RecordingSearch;
using emass::testing::RunFolder;
using emass::testing::settingsFor;

struct Ran {
    int status;
    std::string console, errors;
};

// The dialogue in `folder` with these answers, as the program runs it.
Ran runDialogue(const RunFolder& folder, const std::string& answers, const emass::NucleusMethods& methods,
                std::ostringstream& console, int jobs = 1, const std::optional<std::string>& details = {}) {
    std::istringstream in(answers);
    std::ostringstream errors;
    const int status = emass::runWithExitStatus(
        [&] { emass::runProgram(in, console, folder.path(), methods, jobs, errors, details); }, console, errors);
    return {status, console.str(), errors.str()};
}

Ran runDialogue(const RunFolder& folder, const std::string& answers, const emass::NucleusMethods& methods) {
    std::ostringstream console;
    return runDialogue(folder, answers, methods, console);
}

TEST(DialogueRun, RowsAndConsoleAreWrittenAsTheyAreComputed) {
    RunFolder folder;
    folder.write("AME2003.dat", fillerTable(20));
    RecordingSearch fake;
    fake.energy = [](double A, int k) { return A == 100 ? -5.0 - k : 100.0 + k; };
    std::ostringstream console;
    std::vector<std::size_t> rowsBeforeSecondNucleus;
    std::string consoleAtSecondSearch;
    fake.before = [&](double A, int k) {
        if (A == 100 && k == 1) consoleAtSecondSearch = console.str();
        if (A == 101 && k == 0) rowsBeforeSecondNucleus.push_back(linesOf(folder.read("EMASS.DAT")).size());
    };
    const Ran ran = runDialogue(folder, "0\n0\n50 50\n100 101\n", fake.methods(), console);
    ASSERT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.errors, "");

    // With one job the trace of a search is on the console before the next
    // search starts, and a row is in the file before the next nucleus.
    const std::string prompts = kKeyPrompt + kPesPrompt + kZPrompt + kAPrompt;
    EXPECT_EQ(consoleAtSecondSearch, prompts + emass::consoleRecord(emass::SearchMinimum{-5.0, -0.05, 0, {}}));
    const std::string header = emass::expectedResultHeader(settingsFor(2, 50, 50));
    const std::size_t headerLines = linesOf(header).size();
    EXPECT_EQ(rowsBeforeSecondNucleus, std::vector<std::size_t>{headerLines + 1});

    const std::string table = folder.read("EMASS.DAT");
    ASSERT_EQ(table.substr(0, header.size()), header);
    const std::vector<std::string> rows = linesOf(table.substr(header.size()));
    ASSERT_EQ(rows.size(), 2u);
    // The first nucleus's best start is the last one: (-0.2, -0.1) moved by 0.05.
    EXPECT_EQ(rows[0].substr(0, 85),
              "    100    50     -0.1500     -0.0500     -0.0900      0.0000     -9.0000      0.0000");
    // No start of the second nucleus gets below 100: its shape and Esh are zeros, not the first one's.
    const std::string mth = emass::io::formatRecord("F12.4", {emass::theoreticalMassExcess(100.0, 101, 50)});
    EXPECT_EQ(rows[1], "    101    50      0.0000      0.0000      0.0000      0.0000    100.0000      0.0000" +
                           mth.substr(0, 12));
    EXPECT_EQ(ran.console.substr(0, prompts.size()), prompts);
    // The settings are kept beside the results, with the mass table read.
    const std::optional<std::string> record = emass::readRunRecord(folder.path());
    ASSERT_TRUE(record.has_value());
    EXPECT_NE(record->find(emass::fileDigest(folder / "AME2003.dat", "t")), std::string::npos) << *record;
    EXPECT_FALSE(folder.exists("PES.DAT"));
}

TEST(DialogueRun, KeyAboveTwoLeavesAnEmptyTableWithoutSettings) {
    RunFolder folder;
    folder.write("AME2003.dat", fillerTable(20));
    folder.write("EMASS.DAT", "an earlier run\n");
    folder.write("EMASS.SETTINGS", "the settings of the earlier run\n");
    folder.write("details.txt", "earlier details\n");
    RecordingSearch fake;
    std::ostringstream console;
    const Ran ran =
        runDialogue(folder, "3\n0\n82 82\n", fake.methods(), console, 1, (folder / "details.txt").string());
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.console, kKeyPrompt);
    EXPECT_EQ(ran.errors, "");
    EXPECT_EQ(folder.read("EMASS.DAT"), "");
    EXPECT_EQ(folder.read("details.txt"), "");
    EXPECT_FALSE(folder.exists("PES.DAT"));
    // The settings go with the results they described.
    EXPECT_FALSE(folder.exists("EMASS.SETTINGS"));
    EXPECT_TRUE(fake.calls.empty());
}

TEST(DialogueRun, RefusedAnswersLeaveTheFilesOfAnEarlierRun) {
    const struct {
        const char* what;
        bool withTable;
        const char* answers;
        int status;
        const char* says;
        std::string console;  // what was prompted before the refusal
    } cases[] = {
        {"missing mass table", false, "0\n0\n82 82\n208 208\n", emass::kExitReadError,
         "emass: read error: AME2003.dat: the mass table cannot be opened", ""},
        {"KEY below 0", true, "-1\n", emass::kExitReadError, "KEY = -1 selects no parameter set", kKeyPrompt},
        {"USER without INPUT.KR", true, "2\n0\n4\n82 82\n", emass::kExitReadError, "INPUT.KR", kKeyPrompt},
        {"Amin below Z", true, "0\n0\n82 82\n80 209\n", emass::kExitReadError, "Amin = 80 is below Z = 82",
         kKeyPrompt + kPesPrompt + kZPrompt + kAPrompt},
        {"the answers end", true, "0\n1\n", emass::kExitReadError, "the input ends",
         kKeyPrompt + kPesPrompt + kZPrompt},
    };
    for (const auto& c : cases) {
        RunFolder folder;
        if (c.withTable) folder.write("AME2003.dat", fillerTable(20));
        folder.write("EMASS.DAT", "the rows of an earlier run\n");
        folder.write("PES.DAT", "the scan of an earlier run\n");
        folder.write("EMASS.SETTINGS", "the settings of an earlier run\n");
        RecordingSearch fake;
        const Ran ran = runDialogue(folder, c.answers, fake.methods());
        EXPECT_EQ(ran.status, c.status) << c.what;
        EXPECT_NE(ran.errors.find(c.says), std::string::npos) << c.what << ": " << ran.errors;
        EXPECT_EQ(ran.console, c.console) << c.what;
        EXPECT_EQ(folder.read("EMASS.DAT"), "the rows of an earlier run\n") << c.what;
        EXPECT_EQ(folder.read("PES.DAT"), "the scan of an earlier run\n") << c.what;
        EXPECT_EQ(folder.read("EMASS.SETTINGS"), "the settings of an earlier run\n") << c.what;
        EXPECT_TRUE(fake.calls.empty()) << c.what;
    }
}

TEST(DialogueRun, EmptyRangeIsSaidAndKeepsTheHeader) {
    RunFolder folder;
    folder.write("AME2003.dat", fillerTable(20));
    RecordingSearch fake;
    const Ran ran = runDialogue(folder, "0\n0\n60 59\n", fake.methods());
    EXPECT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ran.errors.rfind("emass: the range holds no nucleus to compute: ", 0), 0u) << ran.errors;
    EXPECT_NE(ran.errors.find("; EMASS.DAT holds its header only\n"), std::string::npos) << ran.errors;
    EXPECT_EQ(folder.read("EMASS.DAT"), emass::expectedResultHeader(settingsFor(2, 60, 59)));
}

std::vector<double> numbersOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The prompt lines of the dialogue with the set KR and one proton number.
constexpr std::size_t kPromptLines = 5;

TEST(SurfaceScan, BlockFollowsTheRowAndHoldsTheWholeGrid) {
    RunFolder folder;
    folder.write("AME2003.dat", fillerTable(20));
    const Ran ran = runDialogue(folder, "0\n1\n50 50\n100 101\n", emass::testing::scanMethods());
    ASSERT_EQ(ran.status, 0) << ran.errors;
    const std::vector<std::string> pes = linesOf(folder.read("PES.DAT"));
    ASSERT_EQ(pes.size(), 2u * (4 + 629));
    const std::vector<emass::SurfaceGridPoint>& grid = emass::surfaceGrid();

    std::vector<std::string> traces = linesOf(ran.console);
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
        RunSettings s = settingsFor(2, 50, 50);
        s.pesScan = true;
        emass::EventList ignored;
        ctx.params = &s.params;
        ctx.NDIM = 2;
        ctx.A = A;
        ctx.Z = 50;
        ctx.trace = &ignored;
        ctx.microscopic = emass::testing::scanShellCorrection();
        std::vector<SurfaceValue> values;
        for (std::size_t k = 0; k < 629; ++k) {
            const emass::EnergyEvaluation ev = emass::totalEnergy(ctx, emass::ShapeVector{grid[k].x1, grid[k].x2});
            const double E = ev.energy;
            values.push_back({E, ev.Esh});
            ASSERT_EQ(pes[b + 4 + k], emass::io::formatRecord("1X, 4F15.6", {grid[k].x1, grid[k].x2, E, ev.Esh})
                                          .substr(0, 61))
                << k;
        }
        // Console: five search lines, the three summary records, 629 trace
        // lines, then A, Z, Eth and the weighted mean.
        const std::size_t c = kPromptLines + static_cast<std::size_t>(n) * (5 + 3 + 629 + 1);
        EXPECT_EQ(traces[c] + "\n", emass::consoleRecord(emass::SearchMinimum{-800.0, 0.5, 0, {}}));
        EXPECT_EQ(traces[c + 6], " Eth, Eexp, ESH, BETA = ");
        EXPECT_EQ(traces[c + 8] + "\n", emass::consoleRecord(ignored.events.at(0)));
        EXPECT_EQ(traces[c + 8 + 629] + "\n",
                  emass::surfaceMeanRecord(A, 50, -804.0, emass::weightedMeanEnergy(values, -804.0)));
        const std::vector<double> mean = numbersOf(traces[c + 8 + 629]);
        ASSERT_EQ(mean.size(), 4u);
        EXPECT_EQ(mean[0], A);
        EXPECT_EQ(mean[2], -804.0);
    }
    EXPECT_EQ(traces.size(), kPromptLines + 2 * (5 + 3 + 629 + 1u));
}

TEST(SurfaceScan, NoBlockWithoutTheAnswer) {
    RunFolder folder;
    folder.write("AME2003.dat", fillerTable(20));
    const Ran ran = runDialogue(folder, "0\n0\n50 50\n100 100\n", emass::testing::scanMethods());
    ASSERT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(linesOf(ran.console).size(), kPromptLines + 5 + 3u);
    EXPECT_FALSE(folder.exists("PES.DAT"));
}

}  // namespace

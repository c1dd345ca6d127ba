// The nucleus loop of the dialogue with stand-ins for the shape search and
// the shell correction: the nuclei computed and passed over, the mass-range
// question, the rows written (and flushed) and the blocks of the surface
// scan that follow them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "program/mass_table.hpp"
#include "program/surface_scan.hpp"
#include "runtime/dialogue_run.hpp"
#include "runtime/result_files.hpp"
#include "support/recording_search.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::RunSettings;
using emass::SurfaceValue;
using emass::testing::fillerTable;
using emass::testing::linesOf;
using emass::testing::RecordingSearch;
using emass::testing::RunFolder;
using emass::testing::settingsFor;

// What one run of the loop leaves for the checks. After an exception rows stays empty, while
// console and the calls recorded by fake still hold what happened up to it.
struct LoopRun {
    std::vector<std::string> rows;
    std::string console;
    RecordingSearch fake;
};

// Runs the loop in a folder of its own, with the table given as text and the answers read as if
// typed. The result goes into a parameter rather than a return value, so that a caller expecting
// an exception can still look at it.
void runLoop(LoopRun& run, const RunSettings& settings, const std::string& table, const std::string& answers) {
    RunFolder folder;
    emass::FolderResultFiles files(folder.path(), emass::FolderResultFiles::Naming::WorkingDirectory);
    files.createTable();
    const emass::MassTable massTable(table, "AME2003.dat");
    std::istringstream in(answers);
    emass::io::FreeFormReader reader(in, "console");
    std::ostringstream console;
    try {
        emass::runNucleusLoop(settings, massTable, files, reader, console, run.fake.methods());
    } catch (...) {
        // Saved before rethrowing, because the stream is destroyed as the exception leaves this
        // function.
        run.console = console.str();
        throw;
    }
    // Read inside this function, while the folder object still exists; files is also still alive
    // here, so the rows cannot depend on its destructor to reach the disk.
    run.rows = linesOf(folder.read("EMASS.DAT"));
    run.console = console.str();
}

// A, Z and the Mexp column of each row (NDIM 2).
std::vector<std::string> rowKeys(const std::vector<std::string>& rows) {
    std::vector<std::string> keys;
    for (const std::string& row : rows) {
        std::istringstream in(row);
        std::vector<std::string> f;
        for (std::string x; in >> x;) f.push_back(x);
        // With two shape columns a row has nine fields: A, Z, the two shape values, Esh, Eexp,
        // Eth, Mexp and Mth, which puts Mexp at index 7. Any other count yields a text that
        // matches no expected key and shows the row in the failure message.
        keys.push_back(f.size() == 9 ? f[0] + " " + f[1] + " " + f[7] : "malformed: " + row);
    }
    return keys;
}

// The keys expected for an unbroken range of mass numbers of one Z, in rising A. Their Mexp is
// 0.0000, as for nuclei without an entry of their own in the table.
std::vector<std::string> computedRange(int Z, int Amin, int Amax) {
    std::vector<std::string> keys;
    for (int A = Amin; A <= Amax; ++A) keys.push_back(std::to_string(A) + " " + std::to_string(Z) + " 0.0000");
    return keys;
}

TEST(NucleusLoop, NucleiComputedAndPassedOver) {
    struct Case {
        const char* what;
        double Zmin, Zmax;
        std::string answers;
        std::string table;
        std::vector<std::string> rows;  // "A Z Mexp"
        int rangePrompts;
    };
    // Z from 3 to 5 adds nothing, so the list starts with carbon, A from 9 to 24, followed by Z =
    // 7 with A from 10 to 28: 16 + 19 = 35 rows. Only A = 14 of carbon has a table entry, so index
    // 14 - 9 = 5 gets its mass excess.
    std::vector<std::string> lightRows = computedRange(6, 9, 24);
    lightRows[14 - 9] = "14 6 3.0199";
    for (const std::string& r : computedRange(7, 10, 28)) lightRows.push_back(r);

    // A negative Zmin selects the table mode, which takes its size as the lower end and asks no
    // question, even for -50 and 50. For Z = 50 the entries at A = 92 and 176 are kept while 91
    // and 177 fall outside, and 100 49 has another Z. In the case from -6 to 9, 15 8 is dropped
    // for its N = 7, whereas 16 8 and 17 9 both have N = 8 and stay.
    const Case cases[] = {
        {"Z below 6 passed over, N below 8 kept outside the table mode", 3, 7, "", "14 6 3.0199\n" + fillerTable(2185),
         lightRows, 0},
        {"table mode keeps the tabulated nuclei of the range", -50, 50, "",
         "91 50 -1\n92 50 -2\n100 50 -3\n176 50 -4\n177 50 -5\n100 49 -6\n" + fillerTable(2185),
         {"92 50 -2.0000", "100 50 -3.0000", "176 50 -4.0000"}, 0},
        {"table mode passes over Z or N below 8", -6, 9, "",
         "12 6 0\n14 7 2.8634\n15 8 2.855\n16 8 -4.737\n17 9 1.9517\n" + fillerTable(2185),
         {"16 8 -4.7370", "17 9 1.9517"}, 0},
        {"equal Zmin and Zmax ask for the mass range", 50, 50, "100 101\n", fillerTable(2185),
         {"100 50 0.0000", "101 50 0.0000"}, 1},
        {"Amin above Amax computes nothing", 50, 50, "101 100\n", fillerTable(2185), {}, 1},
        {"Zmin above Zmax computes nothing", 60, 59, "", fillerTable(2185), {}, 0},
        {"Z of 0 is passed over before any question", 0, 0, "", fillerTable(2185), {}, 0},
    };
    for (const Case& c : cases) {
        LoopRun run;
        runLoop(run, settingsFor(2, c.Zmin, c.Zmax), c.table, c.answers);
        EXPECT_EQ(rowKeys(run.rows), c.rows) << c.what;
        std::size_t prompts = 0;
        // Counts every occurrence of the prompt, searching on from one place after the last hit,
        // so a question asked twice fails as well as one not asked.
        for (std::size_t p = run.console.find(" INPUT Amin,Amax\n"); p != std::string::npos;
             p = run.console.find(" INPUT Amin,Amax\n", p + 1))
            ++prompts;
        EXPECT_EQ(prompts, static_cast<std::size_t>(c.rangePrompts)) << c.what;
        // Two shape parameters mean five starts, so five searches for each nucleus. An expected
        // list without rows therefore also demands that no search was made.
        EXPECT_EQ(run.fake.calls.size(), 5 * c.rows.size()) << c.what;
    }
}

// Each answer is refused while the range is being read. The source must be the console rather than
// the mass table, so that the message points to the input at fault.
TEST(NucleusLoop, BadMassRangesStopTheLoop) {
    const struct {
        const char* what;
        std::string answers;
        std::string table;
        const char* source;
        const char* message;
    } cases[] = {
        {"Amin below Z", "10 20\n", fillerTable(2185), "console", "Amin = 10 is below Z = 50"},
        {"Amin not whole", "100.5 101\n", fillerTable(2185), "console", "Amin = 100.5 is not a whole number"},
        {"Amax not a number", "100 1o1\n", fillerTable(2185), "console", "\"1o1\" is not a number"},
    };
    for (const auto& c : cases) {
        LoopRun run;
        try {
            runLoop(run, settingsFor(2, 50, 50), c.table, c.answers);
            // Reached only if the loop returned normally; without it a bad answer that was
            // accepted would pass the case unnoticed.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const emass::ReadError& e) {
            EXPECT_EQ(e.source(), c.source) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        // The calls survive the exception because the recorder belongs to run, declared outside
        // the try block. None may be there: the answer has to be checked before the first search.
        EXPECT_TRUE(run.fake.calls.empty()) << c.what;
    }
}

// Sets up the loop by hand instead of through runLoop, because the hook below has to read the
// result folder while the loop is still running.
TEST(NucleusLoop, RowsAreFlushedAndBestValuesResetPerNucleus) {
    LoopRun run;
    std::vector<std::size_t> rowsOnDiskBeforeSecondNucleus;
    RunFolder folder;
    // For A = 100 the energies fall from -5 to -9, so the fifth start wins. For A = 101 they run
    // from 100 to 104: the first only equals the 100 expected in the row and must not count as an
    // improvement. Values carried over from the first nucleus would show up as -9 and its shape.
    run.fake.energy = [](double A, int k) { return A == 100 ? -5.0 - k : 100.0 + k; };

    emass::FolderResultFiles files(folder.path(), emass::FolderResultFiles::Naming::WorkingDirectory);
    files.createTable();
    const emass::MassTable massTable(fillerTable(2185), "AME2003.dat");
    // Looks at the file just before the first search of the second nucleus. It is read apart from
    // the writer, so a row still held in the writer's buffer would not be counted.
    run.fake.before = [&](double A, int k) {
        if (A == 101 && k == 0) rowsOnDiskBeforeSecondNucleus.push_back(linesOf(folder.read("EMASS.DAT")).size());
    };
    std::istringstream in("100 101\n");
    emass::io::FreeFormReader reader(in, "console");
    std::ostringstream console;
    emass::runNucleusLoop(settingsFor(2, 50, 50), massTable, files, reader, console, run.fake.methods());

    EXPECT_EQ(rowsOnDiskBeforeSecondNucleus, std::vector<std::size_t>{1});
    const std::vector<std::string> rows = linesOf(folder.read("EMASS.DAT"));
    ASSERT_EQ(rows.size(), 2u);
    // The first nucleus's best start is the last one: (-0.2, -0.1) moved by 0.05.
    EXPECT_EQ(rows[0].substr(0, 85),
              "    100    50     -0.1500     -0.0500     -0.0900      0.0000     -9.0000      0.0000");
    // No start of the second nucleus gets below 100: its shape and Esh are zeros, not the first one's.
    const std::string mth =
        emass::io::formatRecord("F12.4", {emass::theoreticalMassExcess(100.0, 101, 50)});
    // Mth follows from the energy of 100 in the same row, so it is computed here instead of
    // written out. The cut to 12 characters keeps the one field and drops whatever follows it.
    EXPECT_EQ(rows[1], "    101    50      0.0000      0.0000      0.0000      0.0000    100.0000      0.0000" +
                           mth.substr(0, 12));
}

RunSettings scanSettings(int NDIM, bool pes) {
    RunSettings s = settingsFor(NDIM, 50, 50);
    s.pesScan = pes;
    return s;
}

// A shell correction that depends on the shape, so that every grid point has
// its own energy: neutrons 3 beta2 + beta3 + 2 beta4, protons -1.
emass::MicroscopicFunction cheapShellCorrection() {
    // With beta3 zero, beta2 = -0.36 and beta4 = -0.16 give neutrons -1.08 - 0.32 = -1.40. The
    // unequal factors keep a swap of beta2 and beta4 from going unnoticed.
    return [](const emass::MicroscopicRequest& r) {
        return r.kind == 0 ? 3.0 * r.beta2 + r.beta3 + 2.0 * r.beta4 : -1.0;
    };
}

// Each search stays at its start and returns energy -800 - k, so the fifth
// start (k = 4) wins with Eth = -804.
emass::NucleusMethods cheapScanMethods() {
    emass::NucleusMethods m;
    // The counter lives in the stored function and runs on across nuclei. Calls 0 to 4 serve the
    // first and 5 to 9 the second, and the remainder by 5 gives both the energies -800 to -804.
    // This holds only for settings with five starts per nucleus.
    m.search = [k = 0](emass::EnergyContext& ctx, emass::ShapeVector&) mutable {
        const double e = -800.0 - (k++ % 5);
        // This note is what puts one line per search on the console. The line offsets in the scan
        // test count on five of them per nucleus.
        ctx.trace->note(emass::SearchMinimum{e, 0.5, 0, {}});
        return emass::SearchResult{e, 0.5};
    };
    m.microscopic = [](emass::EventSink&) { return cheapShellCorrection(); };
    return m;
}

struct LoopOutput {
    std::string console, emass, pes;
};

// Like runLoop, but returns the raw text of the outputs. PES.DAT is created and read only when the
// scan is on; otherwise its text stays empty.
LoopOutput runScanLoop(const RunSettings& settings, const std::string& answers) {
    RunFolder folder;
    emass::FolderResultFiles files(folder.path(), emass::FolderResultFiles::Naming::WorkingDirectory);
    files.createTable();
    if (settings.pesScan) files.createSurface();
    const emass::MassTable massTable(fillerTable(2185), "AME2003.dat");
    std::istringstream in(answers);
    emass::io::FreeFormReader reader(in, "console");
    std::ostringstream console;
    emass::runNucleusLoop(settings, massTable, files, reader, console, cheapScanMethods());
    return {console.str(), folder.read("EMASS.DAT"), settings.pesScan ? folder.read("PES.DAT") : ""};
}

// Stops at the first word that is not a number, so the caller has to check how many values came
// back.
std::vector<double> numbersOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

TEST(SurfaceScan, BlockFollowsTheRowAndHoldsTheWholeGrid) {
    const LoopOutput out = runScanLoop(scanSettings(2, true), "100 101\n");
    const std::vector<std::string> pes = linesOf(out.pes);
    // Two nuclei, each with 4 heading lines and 37 x 17 = 629 grid rows, so a block is 633 lines.
    // ASSERT guards the indexing below.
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
        // The second coordinate runs fastest, so 17 rows further on the first has moved by one
        // step and the second is back at its start. Row 628 = 36 x 17 + 16 is the last.
        EXPECT_EQ(pes[b + 4 + 17].substr(0, 31), "       -0.340000      -0.160000");
        EXPECT_EQ(pes[b + 4 + 628].substr(0, 31), "        0.360000       0.160000");

        // Every row holds its grid point and the energy of that shape, as
        // an energy context evaluates it on its own.
        emass::EnergyContext ctx;
        // The context holds only pointers to these settings and to the event list, so both have to
        // live as long as it is used. A fresh list for each nucleus makes its first event that of
        // the first grid point.
        const RunSettings s = scanSettings(2, true);
        emass::EventList ignored;
        ctx.params = &s.params;
        ctx.NDIM = 2;
        ctx.A = A;
        ctx.Z = 50;
        ctx.trace = &ignored;
        ctx.microscopic = cheapShellCorrection();
        std::vector<SurfaceValue> values;
        for (std::size_t k = 0; k < 629; ++k) {
            // The points are evaluated in grid order, the order of the rows and of the trace
            // lines. Shape values not given here are zero.
            const emass::EnergyEvaluation ev = emass::totalEnergy(ctx, emass::ShapeVector{grid[k].x1, grid[k].x2});
            const double E = ev.energy;
            values.push_back({E, ev.Esh});
            // One blank and four fields of 15 make 61 characters; the cut leaves out the line end,
            // which linesOf has removed from the row too.
            ASSERT_EQ(pes[b + 4 + k], emass::io::formatRecord("1X, 4F15.6", {grid[k].x1, grid[k].x2, E, ev.Esh})
                                          .substr(0, 61))
                << k;
        }
        // Console: five search lines, the three summary records, 629 trace
        // lines, then A, Z, Eth and the weighted mean.
        const std::size_t c = 1 + static_cast<std::size_t>(n) * (5 + 3 + 629 + 1);  // after the range prompt
        // The record writers end their text with a newline that the split lines no longer have, so
        // it is put back for the comparison.
        EXPECT_EQ(traces[c] + "\n", emass::consoleRecord(emass::SearchMinimum{-800.0, 0.5, 0, {}}));
        EXPECT_EQ(traces[c + 6], " Eth, Eexp, ESH, BETA = ");
        EXPECT_EQ(traces[c + 8] + "\n", emass::consoleRecord(ignored.events.at(0)));
        EXPECT_EQ(traces[c + 8 + 629] + "\n",
                  emass::surfaceMeanRecord(A, 50, -804.0, emass::weightedMeanEnergy(values, -804.0)));
        // Reads the line back as the numbers A, Z, Eth and mean, so that A and Eth are also
        // checked without going through the function that formats the record.
        const std::vector<double> mean = numbersOf(traces[c + 8 + 629]);
        ASSERT_EQ(mean.size(), 4u);
        EXPECT_EQ(mean[0], A);
        EXPECT_EQ(mean[2], -804.0);
    }
    // 1 + 2 x 638 = 1277 lines. The total catches extra output that the checks at fixed places
    // would miss.
    EXPECT_EQ(traces.size(), 1 + 2 * (5 + 3 + 629 + 1u));
}

TEST(SurfaceScan, NoBlockWithoutTheAnswer) {
    const LoopOutput out = runScanLoop(scanSettings(2, false), "100 100\n");
    // Only the range prompt, five search lines and three summary lines remain, 9 in all: without
    // the scan there are neither trace lines nor a mean.
    EXPECT_EQ(linesOf(out.console).size(), 1 + 5 + 3u);
}

}  // namespace

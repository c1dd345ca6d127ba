// The nucleus loop with a recording shape search in place of the real one:
// mass-number ranges, the starting shapes and their order, the choice of the
// lowest energy, the nuclei computed and passed over, and the rows written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "program/mass_table.hpp"
#include "program/nucleus_loop.hpp"
#include "program/parameter_sets.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::NucleusMethods;
using emass::RunSettings;
using emass::ShapeVector;
using emass::testing::linesOf;
using emass::testing::RunFolder;

// Single-precision start values widened to double.
const double s02 = static_cast<double>(0.2f), s01 = static_cast<double>(0.1f), s015 = static_cast<double>(0.15f),
             s002 = static_cast<double>(0.02f);

struct SearchCall {
    double A, Z;
    ShapeVector start;
    int NDIM;
    const emass::ModelParameters* params;
    const std::ostream* console;
    bool hasMicroscopic;
};

// Records every search and returns energy(A, k) for the k-th search of a
// nucleus; the shape it returns is the start moved by 0.01 (k + 1) in its
// first NDIM components, and its shell correction is energy / 100.
struct RecordingSearch {
    std::vector<SearchCall> calls;
    std::function<double(double A, int k)> energy = [](double A, int k) { return -8.0 * A - k; };
    std::function<void(double A, int k)> before = [](double, int) {};

    NucleusMethods methods() {
        NucleusMethods m;
        m.search = [this](emass::EnergyContext& ctx, ShapeVector& shape) {
            int k = 0;
            for (const SearchCall& c : calls) k += (c.A == ctx.A && c.Z == ctx.Z) ? 1 : 0;
            before(ctx.A, k);
            calls.push_back({ctx.A, ctx.Z, shape, ctx.NDIM, ctx.params, ctx.console, bool(ctx.microscopic)});
            *ctx.console << " search " << k << '\n';
            for (int i = 0; i < ctx.NDIM; ++i) shape[static_cast<std::size_t>(i)] += 0.01 * (k + 1);
            const double e = energy(ctx.A, k);
            return emass::SearchResult{e, e / 100.0};
        };
        m.microscopic = [](std::ostream&) {
            return emass::MicroscopicFunction([](const emass::MicroscopicRequest&) { return 0.0; });
        };
        return m;
    }
};

RunSettings settingsFor(int NDIM, double Zmin, double Zmax) {
    RunSettings s;
    s.KEY = 0;
    s.setLabel = "KR";
    s.params = emass::krParameterSet().params;
    s.NDIM = NDIM;
    s.Zmin = Zmin;
    s.Zmax = Zmax;
    return s;
}

ShapeVector shape(std::initializer_list<double> first) {
    ShapeVector v{};
    std::size_t i = 0;
    for (double x : first) v[i++] = x;
    return v;
}

std::string filler(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "1 1 7.289\n";
    return s;
}

TEST(NucleusLoop, MassNumberRangesUseTheSinglePrecisionConstants) {
    // Computed separately; with the decimal constants taken exactly, Z = 25
    // would give Amax 94, Z = 50 Amin 93 and Z = 100 Amin 223.
    const struct {
        double Z, Amin, Amax;
    } cases[] = {{6, 9, 24}, {8, 12, 32}, {20, 30, 77}, {25, 39, 93}, {50, 92, 176}, {82, 172, 282},
                 {100, 222, 341}, {120, 283, 407}};
    for (const auto& c : cases) {
        const emass::MassNumberRange r = emass::massNumberRange(c.Z);
        EXPECT_EQ(r.Amin, c.Amin) << "Z " << c.Z;
        EXPECT_EQ(r.Amax, c.Amax) << "Z " << c.Z;
    }
}

TEST(NucleusLoop, StartsRunInTheirOrderForEveryNDIM) {
    const std::vector<std::vector<ShapeVector>> expected = {
        {shape({0}), shape({s02}), shape({-s015})},
        {shape({0, 0}), shape({s02, s01}), shape({s02, -s01}), shape({-s02, s01}), shape({-s02, -s01})},
        {shape({0, 0, 0}), shape({s02, s01, 0}), shape({s02, -s01, -s002}), shape({-s02, s01, 0}),
         shape({-s02, -s01, 0})},
        {shape({0, 0, 0, 0}), shape({s02, s01, s01, 0}), shape({s02, 0, -s01, -s002}), shape({s015, 0, s01, 0}),
         shape({-s02, s01, -s01, 0})},
    };
    for (int NDIM = 1; NDIM <= 4; ++NDIM) {
        RecordingSearch fake;
        const RunSettings settings = settingsFor(NDIM, 82, 82);
        std::ostringstream console;
        emass::computeNucleus(settings, {208, 82, 0, 0}, console, fake.methods());
        const std::vector<ShapeVector>& starts = expected[static_cast<std::size_t>(NDIM - 1)];
        ASSERT_EQ(fake.calls.size(), starts.size()) << "NDIM " << NDIM;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(fake.calls[i].start, starts[i]) << "NDIM " << NDIM << " start " << i;
            EXPECT_EQ(fake.calls[i].A, 208);
            EXPECT_EQ(fake.calls[i].Z, 82);
            EXPECT_EQ(fake.calls[i].NDIM, NDIM);
            EXPECT_EQ(fake.calls[i].params, &settings.params);
            EXPECT_EQ(fake.calls[i].console, &console);
            EXPECT_TRUE(fake.calls[i].hasMicroscopic);
        }
    }
}

TEST(NucleusLoop, KeepsTheFirstStrictlyLowestEnergyBelow100) {
    struct Case {
        std::vector<double> energies;
        int chosen;  // -1: none below 100
    };
    const Case cases[] = {
        {{5, 3, 3, 4, 2.5}, 4},
        {{5, 3, 3, 4, 3}, 1},  // of equal energies the first stays
        {{99.999, 100, 100, 100, 100}, 0},
        {{100, 100, 150, 100, 100}, -1},
        {{-1e300, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        RecordingSearch fake;
        fake.energy = [&c](double, int k) { return c.energies[static_cast<std::size_t>(k)]; };
        std::ostringstream console;
        const emass::NucleusResult r =
            emass::computeNucleus(settingsFor(2, 82, 82), {208, 82, -1636.438, -21.7485}, console, fake.methods());
        if (c.chosen < 0) {
            EXPECT_EQ(r.bestEnergy, 100.0);
            EXPECT_EQ(r.bestShape, ShapeVector{});
            EXPECT_EQ(r.bestEsh, 0.0);
        } else {
            const std::size_t k = static_cast<std::size_t>(c.chosen);
            ShapeVector best = fake.calls[k].start;
            best[0] += 0.01 * (c.chosen + 1);
            best[1] += 0.01 * (c.chosen + 1);
            EXPECT_EQ(r.bestEnergy, c.energies[k]);
            EXPECT_EQ(r.bestShape, best);
            EXPECT_EQ(r.bestEsh, c.energies[k] / 100.0);
        }
        EXPECT_EQ(r.Mth, emass::theoreticalMassExcess(r.bestEnergy, 208, 82));
    }
}

TEST(NucleusLoop, SummaryFollowsTheSearchLines) {
    RecordingSearch fake;
    const std::vector<double> energies = {5, 3, 3, 4, 2.5};
    fake.energy = [&energies](double, int k) { return energies[static_cast<std::size_t>(k)]; };
    std::ostringstream console;
    emass::computeNucleus(settingsFor(2, 82, 82), {208, 82, -1636.438, -21.7485}, console, fake.methods());
    EXPECT_EQ(console.str(),
              " search 0\n search 1\n search 2\n search 3\n search 4\n"
              " ====================================================\n"
              " Eth, Eexp, ESH, BETA = \n"
              "       2.5000  -1636.4380      0.0250  -0.150  -0.050\n");
}

struct LoopRun {
    std::vector<std::string> rows;
    std::string console;
    RecordingSearch fake;
};

void runLoop(LoopRun& run, const RunSettings& settings, const std::string& table, const std::string& answers) {
    RunFolder folder;
    emass::RunFiles files;
    files.emassDat.open(folder / "EMASS.DAT");
    files.massTable.emplace(table, "AME2003.dat");
    std::istringstream in(answers);
    emass::io::FreeFormReader reader(in, "console");
    std::ostringstream console;
    try {
        emass::runNucleusLoop(settings, files, reader, console, run.fake.methods());
    } catch (...) {
        run.console = console.str();
        throw;
    }
    files.emassDat.close();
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
        keys.push_back(f.size() == 9 ? f[0] + " " + f[1] + " " + f[7] : "malformed: " + row);
    }
    return keys;
}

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
    std::vector<std::string> lightRows = computedRange(6, 9, 24);
    lightRows[14 - 9] = "14 6 3.0199";
    for (const std::string& r : computedRange(7, 10, 28)) lightRows.push_back(r);

    const Case cases[] = {
        {"Z below 6 passed over, N below 8 kept outside the table mode", 3, 7, "", "14 6 3.0199\n" + filler(2185),
         lightRows, 0},
        {"table mode keeps the tabulated nuclei of the range", -50, 50, "",
         "91 50 -1\n92 50 -2\n100 50 -3\n176 50 -4\n177 50 -5\n100 49 -6\n" + filler(2185),
         {"92 50 -2.0000", "100 50 -3.0000", "176 50 -4.0000"}, 0},
        {"table mode passes over Z or N below 8", -6, 9, "",
         "12 6 0\n14 7 2.8634\n15 8 2.855\n16 8 -4.737\n17 9 1.9517\n" + filler(2185),
         {"16 8 -4.7370", "17 9 1.9517"}, 0},
        {"equal Zmin and Zmax ask for the mass range", 50, 50, "100 101\n", filler(2185),
         {"100 50 0.0000", "101 50 0.0000"}, 1},
        {"Amin above Amax computes nothing", 50, 50, "101 100\n", filler(2185), {}, 1},
        {"Zmin above Zmax computes nothing", 60, 59, "", filler(2185), {}, 0},
        {"Z of 0 is passed over before any question", 0, 0, "", filler(2185), {}, 0},
    };
    for (const Case& c : cases) {
        LoopRun run;
        runLoop(run, settingsFor(2, c.Zmin, c.Zmax), c.table, c.answers);
        EXPECT_EQ(rowKeys(run.rows), c.rows) << c.what;
        std::size_t prompts = 0;
        for (std::size_t p = run.console.find(" INPUT Amin,Amax\n"); p != std::string::npos;
             p = run.console.find(" INPUT Amin,Amax\n", p + 1))
            ++prompts;
        EXPECT_EQ(prompts, static_cast<std::size_t>(c.rangePrompts)) << c.what;
        EXPECT_EQ(run.fake.calls.size(), 5 * c.rows.size()) << c.what;
    }
}

TEST(NucleusLoop, BadMassRangesStopTheLoop) {
    const struct {
        const char* what;
        std::string answers;
        std::string table;
        const char* source;
        const char* message;
    } cases[] = {
        {"Amin below Z", "10 20\n", filler(2185), "console", "Amin = 10 is below Z = 50"},
        {"Amin not whole", "100.5 101\n", filler(2185), "console", "Amin = 100.5 is not a whole number"},
        {"Amax not a number", "100 1o1\n", filler(2185), "console", "\"1o1\" is not a number"},
    };
    for (const auto& c : cases) {
        LoopRun run;
        try {
            runLoop(run, settingsFor(2, 50, 50), c.table, c.answers);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const emass::ReadError& e) {
            EXPECT_EQ(e.source(), c.source) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_TRUE(run.fake.calls.empty()) << c.what;
    }
}

TEST(NucleusLoop, RowsAreFlushedAndBestValuesResetPerNucleus) {
    LoopRun run;
    std::vector<std::size_t> rowsOnDiskBeforeSecondNucleus;
    RunFolder folder;
    run.fake.energy = [](double A, int k) { return A == 100 ? -5.0 - k : 100.0 + k; };

    emass::RunFiles files;
    files.emassDat.open(folder / "EMASS.DAT");
    files.massTable.emplace(filler(2185), "AME2003.dat");
    run.fake.before = [&](double A, int k) {
        if (A == 101 && k == 0) rowsOnDiskBeforeSecondNucleus.push_back(linesOf(folder.read("EMASS.DAT")).size());
    };
    std::istringstream in("100 101\n");
    emass::io::FreeFormReader reader(in, "console");
    std::ostringstream console;
    emass::runNucleusLoop(settingsFor(2, 50, 50), files, reader, console, run.fake.methods());
    files.emassDat.close();

    EXPECT_EQ(rowsOnDiskBeforeSecondNucleus, std::vector<std::size_t>{1});
    const std::vector<std::string> rows = linesOf(folder.read("EMASS.DAT"));
    ASSERT_EQ(rows.size(), 2u);
    // The first nucleus's best start is the last one: (-0.2, -0.1) moved by 0.05.
    EXPECT_EQ(rows[0].substr(0, 85),
              "    100    50     -0.1500     -0.0500     -0.0900      0.0000     -9.0000      0.0000");
    // No start of the second nucleus gets below 100: its shape and Esh are zeros, not the first one's.
    const std::string mth =
        emass::io::formatRecord("F12.4", {emass::theoreticalMassExcess(100.0, 101, 50)});
    EXPECT_EQ(rows[1], "    101    50      0.0000      0.0000      0.0000      0.0000    100.0000      0.0000" +
                           mth.substr(0, 12));
}

}  // namespace

// `emass derive` and `emass stats` through the real executable: help, usage
// errors, files that cannot be read, and the outputs on a small result table.
#include <gtest/gtest.h>

#include <string>

#include "analysis/analysis_fixture.hpp"
#include "core/errors.hpp"

namespace {

using emass::testing::emassDatText;
using emass::testing::ethFor;
using emass::testing::RunFolder;
using emass::testing::runTool;

const std::string kSource = EMASS_SOURCE_DIR;

// 206Pb, 207Pb (not in the run's table) and 208Pb with residuals +0.4 and
// -0.2 MeV.
void writeLeadFile(const RunFolder& f) {
    f.write("EMASS.DAT", emassDatText({{206, 82, 0.0, ethFor(206, 82, -23.7855, 0.4), -23.7855},
                                       {207, 82, 0.0, -1629.0, 0, false},
                                       {208, 82, 0.0, ethFor(208, 82, -21.7485, -0.2), -21.7485}}));
}

TEST(AnalysisCommands, HelpAndUsageErrors) {
    RunFolder f;
    writeLeadFile(f);
    const struct {
        const char* args;
        int status;
        const char* message;  // on standard error, or the help on standard output
    } cases[] = {
        {"derive --help", 0, "usage: emass derive EMASS.DAT"},
        {"stats -h", 0, "usage: emass stats EMASS.DAT"},
        {"derive", emass::kExitUsage, "emass derive: give one result table (EMASS.DAT)"},
        {"derive EMASS.DAT EMASS.DAT", emass::kExitUsage, "give one result table"},
        {"derive EMASS.DAT --csv --json", emass::kExitUsage, "--csv and --json exclude each other"},
        {"derive EMASS.DAT --reference", emass::kExitUsage, "--reference needs a value"},
        {"derive EMASS.DAT --estimates", emass::kExitUsage, "--estimates is for a --reference table"},
        {"derive EMASS.DAT --rows --reference x", emass::kExitUsage, "--rows exports the file as it stands"},
        {"derive EMASS.DAT --quiet", emass::kExitUsage, "unknown option \"--quiet\""},
        {"stats EMASS.DAT --json --json", emass::kExitUsage, "--json is given twice"},
        {"stats EMASS.DAT --peer FRDM", emass::kExitUsage, "--peer takes NAME=FILE, not \"FRDM\""},
        {"stats EMASS.DAT --peer a=EMASS.DAT --peer a=EMASS.DAT", emass::kExitUsage, "--peer a is given twice"},
        {"derive none.dat", emass::kExitReadError, "emass derive: read error: none.dat: the result table cannot be opened"},
        {"derive EMASS.DAT --reference none.dat", emass::kExitReadError, "none.dat: the mass table cannot be opened"},
        {"stats EMASS.DAT --known EMASS.DAT", emass::kExitReadError, "EMASS.DAT: line 1: the record holds 1 of its 3 values"},
        {"stats EMASS.DAT --peer m=EMASS.DAT", emass::kExitReadError, "EMASS.DAT: line 1"},
        {"derive .", emass::kExitReadError, ".: is a directory"},
    };
    for (const auto& c : cases) {
        const auto o = runTool(f, c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        const std::string& where = c.status == 0 ? o.out : o.err;
        EXPECT_NE(where.find(c.message), std::string::npos) << c.args << ": " << where;
        if (c.status == emass::kExitUsage) {
            EXPECT_NE(o.err.find("usage: emass"), std::string::npos) << c.args;
        }
        if (c.status != 0) {
            EXPECT_EQ(o.out, "") << c.args;
        }
    }
}

TEST(AnalysisCommands, DeriveOutputs) {
    RunFolder f;
    writeLeadFile(f);
    const auto csv = runTool(f, "derive EMASS.DAT --csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = emass::testing::linesOf(csv.out);
    std::vector<std::string> data;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] != '#') data.push_back(l);
    }
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0].substr(0, 40), "A,Z,N,Beta2,Esh,M_th,M_exp,M_diff,S1n_th");
    // 207Pb: theory but no experiment, its M_exp empty; 208Pb: S2n both sides.
    EXPECT_EQ(data[2].substr(0, 47), "207,82,125,0.0000,-1.0000,-22.381860,,,7.067720");
    // S2n of 208Pb: theory, the file's own (rounded) Mexp, the difference.
    EXPECT_NE(data[3].find(",14.705639,14.105636,0.600003,"), std::string::npos) << data[3];

    // The notes state the formulas and the particle masses.
    EXPECT_NE(csv.out.find("# S2n(Z,N) = M(Z,N-2) + 2 M(n) - M(Z,N)"), std::string::npos);
    EXPECT_NE(csv.out.find("M(n) = 8.07131806 MeV, M(1H) = 7.288971064 MeV, M(4He) = 2.42491587 MeV"),
              std::string::npos);

    // Against the 2020 evaluation: 207Pb is measured there.
    const auto ref = runTool(f, "derive EMASS.DAT --json --reference '" + kSource + "/data/mass.mas20'");
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_NE(ref.out.find("{\"A\": 207, \"Z\": 82, \"N\": 125, \"Beta2\": 0.0000, \"Esh\": -1.0000, \"M_th\": "
                           "-22.381860, \"M_exp\": -22.451968, \"M_diff\": 0.070108"),
              std::string::npos)
        << ref.out;
    EXPECT_NE(ref.out.find("\"S2n_exp\": 14.105649"), std::string::npos);  // 206Pb and 208Pb of 2020

    // The rows themselves: Eexp and Mexp of 207Pb missing, not 0.
    const auto rows = runTool(f, "derive EMASS.DAT --rows --csv");
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_NE(rows.out.find("\nA,Z,N,Beta2,Beta4,Esh,Eexp,Eth,Mexp,Mth\n"), std::string::npos) << rows.out;
    EXPECT_NE(rows.out.find("\n207,82,125,0.0000,0.0100,-1.0000,,-1629.0000,,-22.3819\n"), std::string::npos)
        << rows.out;
}

TEST(AnalysisCommands, StatsOutputs) {
    RunFolder f;
    writeLeadFile(f);
    f.write("peer.dat", "Z N M\n82 124 -23.7855\n82 126 -21.0\n");
    const auto text = runTool(f, "stats EMASS.DAT --known peer.dat --peer other=peer.dat");
    ASSERT_EQ(text.status, 0) << text.err;
    // Two nuclei with residuals 0.4 and -0.2: rms sqrt(0.1) = 0.3162, mean 0.1, sd 0.3.
    EXPECT_NE(text.out.find("all                        |        2  0.3162  0.1000  0.3000 |        1  0.6000  0.6000  "
                            "0.0000 |        0       -       -       -"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nin peer.dat\n"), std::string::npos);
    EXPECT_NE(text.out.find("\nnot in peer.dat\n"), std::string::npos);
    // The peer: residuals 0 and 0.7485 on the same two nuclei (mean 0.37425).
    EXPECT_NE(text.out.find("all                            2   0.3162 (0.1000)   0.5293 (0.3742)"),
              std::string::npos)
        << text.out;

    const auto json = runTool(f, "stats EMASS.DAT --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("{\"region\": \"all\", \"mass\": {\"count\": 2, \"rms\": 0.316"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"Qalpha\": {\"count\": 0, \"rms\": null, \"mean\": null, \"sd\": null}"),
              std::string::npos);
}

}  // namespace

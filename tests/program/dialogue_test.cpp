// The run dialogue: prompts and their order, the parameter sets, the
// settings it returns, the column header of EMASS.DAT for every NDIM, and
// the answers rejected. (The files of the dialogue's run are tested with the
// run, tests/runtime/dialogue_run_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "program/dialogue.hpp"
#include "program/result_records.hpp"
#include "support/dialogue_texts.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::ReadError;
using emass::RunSettings;
using emass::testing::RunFolder;

using emass::testing::kAPrompt;
using emass::testing::kKeyPrompt;
using emass::testing::kNdimPrompt;
using emass::testing::kPesPrompt;
using emass::testing::kRule;
using emass::testing::kZPrompt;

// Runs askRunSettings on scripted answers held in a string, with a temporary folder standing in
// for the run's directory, and compares what comes back with literal expectations. A successful
// run is judged by its settings, by the prompts on the console and by the header texts built from
// those settings. A rejected one is judged by the ReadError and by the prompts shown before it,
// which tell how far the dialogue got. Since the answers are read strictly in sequence, each
// answer string must follow the order of the prompts its case reaches.
std::string parameterLines(const std::string& label, const std::string& line1, const std::string& line2) {
    // The two value lines come in already formatted, so the tests compare column widths and
    // rounding too, not just the numbers.
    return " " + label + "\n" + kRule + " av,  as,  ac,  csym,  kappa,  apair,  g1,  g2,  c1 \n" + line1 + "\n" +
           " V0,  R0,  A0,  Xlam0,  ZCOUL, IMIRR  \n" + line2 + "\n";
}

// The settings stay empty when the dialogue ends the run without an error, as it does for a KEY of
// 3; a rejected answer throws instead.
struct Answered {
    std::optional<RunSettings> settings;
    std::string console;
};

// Plays one dialogue to its end. The folder is the place where INPUT.KR is looked for, so a case
// that selects the USER set must write that file first. Errors pass through to the caller.
Answered runIn(const RunFolder& folder, const std::string& answers) {
    std::istringstream in(answers);
    // The name given here is what a ReadError reports as its source, which keeps a bad answer
    // apart from a bad value in INPUT.KR.
    emass::io::FreeFormReader reader(in, "console");
    std::ostringstream console;
    Answered r;
    try {
        r.settings = emass::askRunSettings(reader, console, folder.path());
    } catch (...) {
        r.console = console.str();
        throw;
    }
    r.console = console.str();
    return r;
}

TEST(Dialogue, TheThreeParameterSets) {
    struct Case {
        const char* answers;
        const char* inputKr;  // nullptr: no INPUT.KR in the folder
        std::string console;
        std::string header;  // of EMASS.DAT, with these settings
        int NDIM;
        bool pes;
        double Zmin, Zmax;
    };
    // The rows cover KEY 0, 1 and 2 in turn. Only the USER row is asked for NDIM; the built-in
    // sets bring their own, 2 for KR and 3 for KR*. In the header ZCOUL appears without decimals
    // and cut toward zero: the -1.7 of INPUT.KR is shown as -1. The other values are rounded to
    // their columns, so 18.25 becomes 18.2500.
    const Case cases[] = {
        // Zmin equal to Zmax: the mass numbers are asked too.
        {"0\n0\n82 82\n208 210\n", nullptr, kKeyPrompt + kPesPrompt + kZPrompt + kAPrompt,
         parameterLines("KR",
                        "  -15.5841  18.2359   0.7173  29.2876   1.4492  -5.5108  0.00862 -0.47298  0.72736",
                        "  -47.4784   1.3840   0.7842  26.3163     1     0") +
             "\n    A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth\n\n" + kRule,
         2, false, 82, 82},
        // A surface-scan answer of 2 counts as no.
        {"1\n2\n3, 7\n", nullptr, kKeyPrompt + kPesPrompt + kZPrompt,
         parameterLines("KR*",
                        "  -15.6223  18.0571   0.7194  29.1563   1.3484  -5.4423  0.00895 -0.46324  0.62966",
                        "  -46.8784   1.3840   0.7842  26.3163     0     1") +
             "\n    A,   Z,   Beta2,   Beta4,   Beta6,   Esh,     Eexp,   Eth,   Mexp,   Mth\n\n" + kRule,
         3, false, 3, 7},
        // INPUT.KR spread over several lines, CR LF line ends, text after the
        // last value of each group.
        {"2\n1\n4\n-50 50\n",
         "-15.5  18.25\r\n 0.7, 29.0\r\n\r\n1.5 -5.5 0.0086\n-0.47 0.75 rest of the first group\n"
         "-47.25 1.38 0.78\n26.5\n-1.7 1 rest of the second group\n",
         kKeyPrompt + kPesPrompt + kNdimPrompt + kZPrompt,
         parameterLines("USER",
                        "  -15.5000  18.2500   0.7000  29.0000   1.5000  -5.5000  0.00860 -0.47000  0.75000",
                        "  -47.2500   1.3800   0.7800  26.5000    -1     1") +
             "\n   A,  Z,  Beta2,  Beta3,  Beta4,  Beta6,  Esh,     Eexp,   Eth,   Mexp,   Mth\n\n" + kRule,
         4, true, -50, 50},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the INPUT.KR of one row from being found by another,
        // and lets the directory count at the end of the loop start from a known state.
        RunFolder folder;
        if (c.inputKr) folder.write("INPUT.KR", c.inputKr);
        const Answered run = runIn(folder, c.answers);
        // Has to be an ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(run.settings.has_value()) << c.answers;
        EXPECT_EQ(run.console, c.console) << c.answers;
        // The header is rebuilt from the returned settings, so a wrong label, parameter or NDIM
        // shows up here as a text difference.
        EXPECT_EQ(emass::parameterHeader(run.settings->setLabel, run.settings->params).text +
                      emass::columnHeader(run.settings->NDIM),
                  c.header)
            << c.answers;
        EXPECT_EQ(run.settings->NDIM, c.NDIM);
        EXPECT_EQ(run.settings->pesScan, c.pes);
        EXPECT_EQ(run.settings->Zmin, c.Zmin);
        EXPECT_EQ(run.settings->Zmax, c.Zmax);
        // Mass numbers belong to a single element only: with Zmin = Zmax = 82 they are asked for
        // and stored, while for 3 to 7 or -50 to 50 they stay unset.
        EXPECT_EQ(run.settings->Amin.has_value(), c.Zmin == c.Zmax);
        if (c.Zmin == c.Zmax) {
            // The 210 is the second mass number of the 82 82 row, the only one with equal limits.
            // Another such row would need its own expected value in the table.
            EXPECT_EQ(*run.settings->Amax, 210);
        }
        // Nothing is written by the dialogue.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), c.inputKr ? 1 : 0);
    }
}

TEST(Dialogue, BuiltInSetsToTheLastDigit) {
    struct Case {
        const char* answers;
        // The order is that of the parameter header, av to c1 and then V0 to ZCOUL. IMIRR is kept
        // apart because it is an integer.
        double values[14];
        int IMIRR;
    };
    const Case cases[] = {
        {"0\n0\n1 1\n",
         {-15.5840566253, 18.2358873547, 0.7172977317, 29.2875677746, 1.4492263274, -5.5108149595, 0.0086176512,
          -0.4729830754, 0.7273623876, -47.4783721388, 1.3840356614, 0.7842029057, 26.3162915525, 1.0},
         0},
        {"1\n0\n1 1\n",
         {-15.6223455946, 18.0571335778, 0.7194282745, 29.1562899851, 1.3484432179, -5.4422592227, 0.0089525073,
          -0.4632360021, 0.6296561991, -46.8783721388, 1.3840356614, 0.7842029057, 26.3162915525, 0.0},
         1},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        const emass::ModelParameters p = runIn(folder, c.answers).settings->params;
        // Must list the fields in the same order as the values in the table, since the two are
        // matched by index alone.
        const double got[14] = {p.av, p.as, p.ac, p.csym, p.kappa, p.apair, p.g1, p.g2, p.c1,
                                p.V0, p.R0, p.A0, p.Xlam0, p.ZCOUL};
        // Compared exactly rather than within a tolerance, so a digit lost through single
        // precision or rounding would fail.
        for (int i = 0; i < 14; ++i) EXPECT_EQ(got[i], c.values[i]) << c.answers << " field " << i;
        EXPECT_EQ(p.IMIRR, c.IMIRR);
    }
}

// A KEY above 2 is a regular way to stop: no settings and no error, unlike a KEY below 0, which is
// rejected with a ReadError. The further answers are supplied to show that they lead to no more
// prompts.
TEST(Dialogue, KeyAboveTwoEndsTheRunAfterTheFirstPrompt) {
    RunFolder folder;
    const Answered run = runIn(folder, "3\n0\n82 82\n");
    EXPECT_FALSE(run.settings.has_value());
    EXPECT_EQ(run.console, kKeyPrompt);
}

TEST(Dialogue, ColumnHeaderForEveryNDIM) {
    // Indexed by NDIM from 0 to 5, so the position of a row matters. For 0 and 5 the empty row
    // leaves two line ends followed by the rule.
    const std::string rows[] = {
        "",  // no header line outside 1 to 4
        "    A,   Z,    Beta2,     Esh,     Eexp,  \tEth,      Mexp,     Mth\n",
        "    A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth\n",
        "    A,   Z,   Beta2,   Beta4,   Beta6,   Esh,     Eexp,   Eth,   Mexp,   Mth\n",
        " "
        "  A,  Z,  Beta2,  Beta3,  Beta4,  Beta6,  Esh,     Eexp,   Eth,   Mexp,   Mth\n",
        "",
    };
    for (int ndim = 0; ndim <= 5; ++ndim) {
        EXPECT_EQ(emass::columnHeader(ndim), "\n" + rows[ndim] + "\n" + kRule) << "NDIM " << ndim;
    }
}

TEST(Dialogue, RejectedAnswersAndMissingFiles) {
    struct Case {
        const char* what;
        const char* inputKr;
        const char* answers;
        // Either the name given to the answer reader or INPUT.KR, depending on which input held
        // the bad value.
        const char* source;
        const char* message;   // part of the error text
        std::string console;   // what was prompted before the error
    };
    // Nine values and then six, all acceptable, so that the NDIM cases get past the file and fail
    // on the answer itself.
    const char* goodKr = "1 2 3 4 5 6 7 8 9\n-1 2 3 4 5 1\n";
    // The expected prompts also fix when things are checked. A missing INPUT.KR is reported right
    // after KEY, before the surface-scan question, but its contents are read only after that
    // question and before NDIM. The limit on mass numbers depends on Z: with 542 neutrons at most
    // and Z = 8, Amax can be 542 + 8 = 550, and 100000 would mean N = 99992.
    const Case cases[] = {
        {"KEY below 0", nullptr, "-1\n", "console", "KEY = -1 selects no parameter set", kKeyPrompt},
        {"KEY not a number", nullptr, "x\n", "console", "line 1: \"x\" is not an integer", kKeyPrompt},
        {"KEY not an integer", nullptr, "0.5\n", "console", "\"0.5\" is not an integer", kKeyPrompt},
        {"no answers at all", nullptr, "", "console", "the input ends", kKeyPrompt},
        {"USER without INPUT.KR", nullptr, "2\n0\n4\n82 82\n", "INPUT.KR", "cannot be opened", kKeyPrompt},
        {"INPUT.KR ends early", "1 2 3\n4 5\n", "2\n0\n4\n82 82\n", "INPUT.KR",
         "line 3: the input ends after 5 of the 9 values", kKeyPrompt + kPesPrompt},
        {"INPUT.KR second group ends early", "1 2 3 4 5 6 7 8 9\n1 2 3\n", "2\n0\n4\n82 82\n", "INPUT.KR",
         "the input ends after 3 of the 6 values", kKeyPrompt + kPesPrompt},
        {"INPUT.KR value not a number", "1 2 3 4 5 6 7 8 9\n-1 2 3 4 five 1\n", "2\n0\n4\n82 82\n",
         "INPUT.KR", "line 2: \"five\" is not a number", kKeyPrompt + kPesPrompt},
        {"IMIRR not an integer", "1 2 3 4 5 6 7 8 9\n-1 2 3 4 5 1.0\n", "2\n0\n4\n82 82\n", "INPUT.KR",
         "\"1.0\" is not an integer", kKeyPrompt + kPesPrompt},
        {"NDIM 0", goodKr, "2\n0\n0\n82 82\n", "console", "NDIM = 0 is not one of 1, 2, 3, 4",
         kKeyPrompt + kPesPrompt + kNdimPrompt},
        {"NDIM 5", goodKr, "2\n0\n5\n82 82\n", "console", "NDIM = 5 is not one of 1, 2, 3, 4",
         kKeyPrompt + kPesPrompt + kNdimPrompt},
        {"Zmin not whole", nullptr, "0\n0\n50.5 52\n", "console", "Zmin = 50.5 is not a whole number",
         kKeyPrompt + kPesPrompt + kZPrompt},
        {"Zmax out of range", nullptr, "0\n0\n1 1e9\n", "console", "Zmax = 1e+09 is out of range",
         kKeyPrompt + kPesPrompt + kZPrompt},
        {"only one of Zmin, Zmax", nullptr, "0\n0\n82\n", "console", "the input ends after 1 of the 2",
         kKeyPrompt + kPesPrompt + kZPrompt},
        {"an empty first value", nullptr, "0\n0\n,8\n9\n", "console",
         "line 3: an empty value (nothing before a comma) where value 1 of the 2 of the read is expected "
         "(the answer Zmin,Zmax)",
         kKeyPrompt + kPesPrompt + kZPrompt},
        {"an empty KEY", nullptr, ",0\n", "console", "line 1: an empty value", kKeyPrompt},
        {"Amin not whole", nullptr, "0\n0\n82 82\n208.5 209\n", "console",
         "Amin = 208.5 is not a whole number", kKeyPrompt + kPesPrompt + kZPrompt + kAPrompt},
        {"Amin below Z", nullptr, "0\n0\n82 82\n80 209\n", "console", "Amin = 80 is below Z = 82",
         kKeyPrompt + kPesPrompt + kZPrompt + kAPrompt},
        {"no mass numbers", nullptr, "0\n0\n82 82\n", "console",
         "the input ends after 0 of the 2 values of a read (the answer Amin,Amax)",
         kKeyPrompt + kPesPrompt + kZPrompt + kAPrompt},
        {"mass numbers beyond the model", nullptr, "0\n0\n8 8\n16 100000\n", "console",
         "Amax = 100000 gives N = 99992 for Z = 8, beyond the 542 neutrons the model computes: Amax can be at "
         "most 550",
         kKeyPrompt + kPesPrompt + kZPrompt + kAPrompt},
        {"INPUT.KR radius 0", "1 2 3 4 5 6 7 8 9\n-1 0 3 4 5 1\n", "2\n0\n4\n82 82\n", "INPUT.KR",
         "line 2: the radius parameter R0 = 0 must be above 0", kKeyPrompt + kPesPrompt},
        {"INPUT.KR IMIRR 2", "1 2 3 4 5 6 7 8 9\n-1 2 3 4 5 2\n", "2\n0\n4\n82 82\n", "INPUT.KR",
         "line 2: IMIRR = 2 is not 0", kKeyPrompt + kPesPrompt},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        if (c.inputKr) folder.write("INPUT.KR", c.inputKr);
        // The dialogue is set up here instead of through runIn because the console text is needed
        // after the throw, and a result that runIn never returns could not carry it.
        std::istringstream in(c.answers);
        emass::io::FreeFormReader reader(in, "console");
        std::ostringstream console;
        try {
            emass::askRunSettings(reader, console, folder.path());
            // Reached only if the call returns normally; without it an answer wrongly accepted
            // could go unnoticed.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.source(), c.source) << c.what;
            // A substring is enough, so the table can quote just the telling part of a message and
            // leave out the rest.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_EQ(console.str(), c.console) << c.what;
    }
}

}  // namespace

// The real executable, run in a fresh folder with its answers on standard
// input: complete runs, the files they leave and the exit statuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "runtime/exit_status.hpp"
#include "support/dialogue_texts.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::testing::linesOf;
using emass::testing::RunFolder;

// What one run leaves for the checks: its exit status and the whole text of both output streams.
// The status is -1 when the shell did not end by a normal exit, so such a run can never pass for a
// success.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs the program through the shell from inside the folder, so files it names without a path,
// such as EMASS.DAT and INPUT.KR, are the folder's own. The arguments are pasted unquoted and the
// shell splits them: "--jobs 0" arrives as two words, "--jobs=2" as one. The paths stand in single
// quotes, so blanks in them do no harm, but a single quote would end the quoting early.
Outcome runEmass(const RunFolder& folder, const std::string& answers, const std::string& arguments = "") {
    folder.write("answers.txt", answers);
    const std::string command = "cd '" + folder.path().string() + "' && '" + EMASS_EXECUTABLE + "' " + arguments +
                                " < answers.txt > stdout.txt 2> stderr.txt";
    // std::system returns only when the command has ended, so both redirected files are complete
    // before they are read below. Its result is a wait status, not the exit status itself, hence
    // the macros on the next line.
    const int raw = std::system(command.c_str());
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.read("stdout.txt"), folder.read("stderr.txt")};
    return o;
}

using emass::testing::kKeyPrompt;
using emass::testing::kNdimPrompt;
using emass::testing::kPesPrompt;
using emass::testing::kRule;
using emass::testing::kZPrompt;

// The fields of a row, split at blanks.
std::vector<std::string> fields(const std::string& row) {
    std::istringstream in(row);
    std::vector<std::string> f;
    // Extraction skips runs of blanks and tabs, so an empty row gives an empty vector. Two columns
    // that touch would merge into one field, which is why callers check the number of fields
    // before they use an index.
    for (std::string x; in >> x;) f.push_back(x);
    return f;
}

// Pins the complete header for the set KR, which the later tests only sample. Finding nothing to
// compute still counts as success: the status is 0 although standard error carries a message.
TEST(EndToEnd, HeaderOnlyWhenNoProtonNumberIsComputed) {
    RunFolder folder;
    folder.linkStandardMassTable();
    // One line per question: the parameter set, the surface scan switch, then the range of Z.
    // There is no fourth line for the mass numbers, because the run ends after the Z range, as the
    // expected console shows.
    const Outcome o = runEmass(folder, "0\n0\n3 5\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "emass: the range holds no nucleus to compute: Zmax = 5 is below 6, and proton numbers "
                     "below 6 are not computed; EMASS.DAT holds its header only\n");
    EXPECT_EQ(o.out, kKeyPrompt + kPesPrompt + kZPrompt);
    EXPECT_EQ(folder.read("EMASS.DAT"),
              " KR\n" + kRule +
                  " av,  as,  ac,  csym,  kappa,  apair,  g1,  g2,  c1 \n"
                  "  -15.5841  18.2359   0.7173  29.2876   1.4492  -5.5108  0.00862 -0.47298  0.72736\n"
                  " V0,  R0,  A0,  Xlam0,  ZCOUL, IMIRR  \n"
                  "  -47.4784   1.3840   0.7842  26.3163     1     0\n"
                  "\n"
                  "    A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth\n"
                  "\n" +
                  kRule);
}

TEST(EndToEnd, TwoRowsWithTheLayoutOfNDIM3) {
    RunFolder folder;
    folder.linkStandardMassTable();
    // Set 1 is KR*, without a surface scan, for Z = 50 and A from 100 to 101: two nuclei, so two
    // rows.
    const Outcome o = runEmass(folder, "1\n0\n50 50\n100 101\n");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = linesOf(folder.read("EMASS.DAT"));
    // Ten header lines, at indices 0 to 9, come before the two rows at 10 and 11. This has to be
    // an ASSERT, since the loop below indexes the rows directly.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " KR*");
    // AZ is the fixed start of a row, 13 characters: one blank and two right-aligned columns of
    // six. Comparing it as raw text checks the alignment, which splitting into fields would lose.
    const struct {
        const char* AZ;
        const char* Mexp;
    } expected[] = {{"    100    50", "-56.7798"}, {"    101    50", "0.0000"}};
    for (int i = 0; i < 2; ++i) {
        const std::string& row = lines[10 + static_cast<std::size_t>(i)];
        // The length is 1 + 12 + 96 = 109 characters, so a column that overflows or goes missing
        // shows up even if the values still split correctly.
        EXPECT_EQ(row.size(), 1u + 2 * 6 + 8 * 12) << row;  // 1X, 2I6, then 8 of the 10 F12.4 fields
        EXPECT_EQ(row.substr(0, 13), expected[i].AZ);
        const std::vector<std::string> f = fields(row);
        // Ten fields are A, Z, three shape coefficients and five energies. That puts Eth at index
        // 7 and Mexp at 8; both move with the number of coefficients, so these indices hold for
        // this layout only.
        ASSERT_EQ(f.size(), 10u) << row;
        EXPECT_EQ(f[8], expected[i].Mexp) << row;
        EXPECT_LT(std::stod(f[7]), 0.0) << "a bound nucleus: " << row;  // Eth
    }
    // One summary per nucleus, with three shape coefficients.
    std::size_t summaries = 0;
    // The title searched for is 25 characters long with its line end, so p + 25 is the start of
    // the line of values below it. The next search starts at p + 1 and so cannot find the same
    // title again.
    for (std::size_t p = o.out.find(" Eth, Eexp, ESH, BETA = \n"); p != std::string::npos;
         p = o.out.find(" Eth, Eexp, ESH, BETA = \n", p + 1)) {
        ++summaries;
        const std::string values = o.out.substr(p + 25, o.out.find('\n', p + 25) - (p + 25));
        // Three energies of width 12 and three coefficients of width 8 after one blank make 61
        // characters. A different number of coefficients would change the length by 8 each.
        EXPECT_EQ(values.size(), 1u + 3 * 12 + 3 * 8) << values;
    }
    EXPECT_EQ(summaries, 2u);
}

TEST(EndToEnd, UserSetFromAParameterFileOverSeveralLines) {
    RunFolder folder;
    folder.linkStandardMassTable();
    // The numbers come in two groups, nine and then six. A group may run over several lines, with
    // blanks or commas between its numbers, and text after its last number is ignored. The second
    // group starts on a new line, so "first group ends here" does not get in its way.
    folder.write("INPUT.KR",
                 "-15.5840566253 18.2358873547\n0.7172977317\n29.2875677746, 1.4492263274 -5.5108149595\n"
                 "0.0086176512 -0.4729830754 0.7273623876   first group ends here\n"
                 "-47.4783721388 1.3840356614 0.7842029057\n26.3162915525 1.0\n0 second group ends here\n");
    // With set 2 there is one more question, the number of shape coefficients, between the scan
    // switch and the range of Z. The answer here is 1.
    const Outcome o = runEmass(folder, "2\n0\n1\n82 82\n208 208\n");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = linesOf(folder.read("EMASS.DAT"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], " USER");
    // The input has ten decimals and the header rounds them, for example -15.5840566253 to
    // -15.5841. The line equals the one for KR in the first test because the file holds the same
    // values.
    EXPECT_EQ(lines[3], "  -15.5841  18.2359   0.7173  29.2876   1.4492  -5.5108  0.00862 -0.47298  0.72736");
    EXPECT_EQ(lines[5], "  -47.4784   1.3840   0.7842  26.3163     1     0");
    EXPECT_EQ(lines[7], "    A,   Z,    Beta2,     Esh,     Eexp,  \tEth,      Mexp,     Mth");
    const std::string& row = lines[10];
    // With one coefficient a row has six columns of 12 after the 13 leading characters, 85 in all.
    // That makes eight fields, with Eexp at index 4 and Mexp at 6.
    EXPECT_EQ(row.size(), 1u + 2 * 6 + 6 * 12) << row;
    const std::vector<std::string> f = fields(row);
    ASSERT_EQ(f.size(), 8u) << row;
    EXPECT_EQ(f[0] + " " + f[1], "208 82");
    EXPECT_EQ(f[4], "-1636.4380");  // Eexp
    EXPECT_EQ(f[6], "-21.7485");    // Mexp
}

// The one scan with the real energy: 208Pb is spherical, so its surface has
// its lowest grid energy at the spherical point, and the weighted mean lies
// a little above Eth.
TEST(EndToEnd, SurfaceScanOfLead208) {
    RunFolder folder;
    folder.linkStandardMassTable();
    // The second answer, 1, turns the surface scan on, which adds PES.DAT and the trace on the
    // console.
    const Outcome o = runEmass(folder, "0\n1\n82 82\n208 208\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> emass = linesOf(folder.read("EMASS.DAT"));
    ASSERT_EQ(emass.size(), 11u);
    // The set KR prints two coefficients, so Eth follows A, Z, both coefficients, Esh and Eexp, at
    // index 6.
    const double Eth = std::stod(fields(emass[10])[6]);

    const std::vector<std::string> pes = linesOf(folder.read("PES.DAT"));
    // Four header lines, then one row per grid point: 37 values of the first coordinate times 17
    // of the second are 629.
    ASSERT_EQ(pes.size(), 4u + 629);
    EXPECT_EQ(pes[0], " A, Z = 208 82");
    EXPECT_EQ(pes[3], " ===============================================");
    std::size_t lowest = 4;
    for (std::size_t k = 4; k < pes.size(); ++k) {
        ASSERT_EQ(fields(pes[k]).size(), 4u) << pes[k];
        // The strict comparison keeps the first of several equal minima, so the index found is
        // well defined.
        if (std::stod(fields(pes[k])[2]) < std::stod(fields(pes[lowest])[2])) lowest = k;
    }
    // The second coordinate runs fastest, 17 rows to each value of the first. Index 18 of 0 to 36
    // and index 8 of 0 to 16 are the middle of both: 18 * 17 + 8 = 314, the centre of rows 0 to
    // 628.
    EXPECT_EQ(lowest, 4u + 18 * 17 + 8) << pes[lowest];  // x1 and x2 within 1e-7 of 0
    // Eth may not lie above the best grid point. It is printed with four decimals, so rounding
    // alone can lift it by up to 5e-5, which the margin allows.
    EXPECT_LE(Eth, std::stod(fields(pes[lowest])[2]) + 5e-5);

    // Console: the summary, the 629 trace lines of the grid, then A, Z, Eth
    // and the mean, as the last line.
    const std::vector<std::string> console = linesOf(o.out);
    // Without at least 632 lines the unsigned subtraction below would wrap round. Counted from the
    // end, the title is at size - 632, its values at size - 631, the trace from size - 630 to size
    // - 2 and the mean at size - 1.
    ASSERT_GT(console.size(), 631u);
    EXPECT_EQ(console[console.size() - 632], " Eth, Eexp, ESH, BETA = ");
    EXPECT_EQ(console[console.size() - 630].substr(0, 37), "   208.   82.  -0.360   0.000  -0.160");
    const std::vector<std::string> mean = fields(console.back());
    ASSERT_EQ(mean.size(), 4u) << console.back();
    EXPECT_EQ(mean[0] + " " + mean[1], "208 82");
    EXPECT_NEAR(std::stod(mean[2]), Eth, 5e-5);
    EXPECT_GT(std::stod(mean[3]), Eth);
    EXPECT_LT(std::stod(mean[3]), Eth + 3.0);
}

// The real energy with two jobs: 17O with the set KR* (four microscopic
// calls per evaluation, the mirror pair included) gives the one-job console
// and EMASS.DAT byte for byte.
TEST(EndToEnd, TwoJobsWriteWhatOneJobWrites) {
    const std::string answers = "1\n0\n8 8\n17 17\n";
    RunFolder one, two;
    one.linkStandardMassTable();
    two.linkStandardMassTable();
    // The two runs also use the two spellings of the option, with a blank and with an equals sign.
    const Outcome o1 = runEmass(one, answers, "--jobs 1");
    const Outcome o2 = runEmass(two, answers, "--jobs=2");
    // The first run has to succeed before the comparison means anything: two runs that failed
    // alike would also write the same text. The lower bound on the number of console lines below
    // guards against the same thing.
    ASSERT_EQ(o1.status, 0) << o1.err;
    EXPECT_EQ(o2.status, 0) << o2.err;
    EXPECT_EQ(o2.err, "");
    EXPECT_GT(linesOf(o1.out).size(), 50u);
    // Compared as a plain condition, so a mismatch prints this short note and not both consoles in
    // full.
    EXPECT_TRUE(o2.out == o1.out) << "the consoles differ";
    EXPECT_EQ(two.read("EMASS.DAT"), one.read("EMASS.DAT"));
    EXPECT_EQ(linesOf(one.read("EMASS.DAT")).size(), 11u);
}

TEST(EndToEnd, ExitStatusesAndMessages) {
    // One run and what it must leave behind. A null inputKr means that no INPUT.KR is written. An
    // empty errorText is found in any text and so checks nothing, which is why runs with status 0
    // get a separate check that standard error is empty.
    struct Case {
        const char* what;
        bool table;
        const char* inputKr;
        const char* answers;
        const char* arguments;
        int status;
        const char* errorText;  // part of standard error
        std::string out;        // the whole standard output
    };
    // The expected console shows how far each run got, since every question asked leaves its
    // prompt there. A missing mass table or a bad argument ends the run before the first question;
    // USER without INPUT.KR ends it after the KEY question and before the next one.
    const Case cases[] = {
        {"missing mass table", false, nullptr, "0\n0\n82 82\n208 208\n", "", emass::kExitReadError,
         "AME2003.dat", ""},
        {"KEY below 0", true, nullptr, "-1\n0\n82 82\n", "", emass::kExitReadError, "KEY = -1", kKeyPrompt},
        {"KEY above 2 ends quietly", true, nullptr, "3\n", "", 0, "", kKeyPrompt},
        {"USER without INPUT.KR", true, nullptr, "2\n0\n2\n", "", emass::kExitReadError, "INPUT.KR", kKeyPrompt},
        {"answer not a number", true, nullptr, "0\nno\n", "", emass::kExitReadError, "console: line 2",
         kKeyPrompt + kPesPrompt},
        {"NDIM outside 1 to 4", true, "1 2 3 4 5 6 7 8 9\n-1 2 3 4 5 0\n", "2\n0\n7\n", "", emass::kExitReadError,
         "NDIM = 7", kKeyPrompt + kPesPrompt + kNdimPrompt},
        {"answers end early", true, nullptr, "0\n0\n", "", emass::kExitReadError, "console",
         kKeyPrompt + kPesPrompt + kZPrompt},
        {"unknown tool", true, nullptr, "", "frobnicate", emass::kExitUsage, "unknown tool", ""},
        {"no job count", true, nullptr, "", "--jobs", emass::kExitUsage, "--jobs needs a value", ""},
        {"zero jobs", true, nullptr, "", "--jobs 0", emass::kExitUsage, "from 1 to 4096, not \"0\"", ""},
        {"job count not a number", true, nullptr, "", "--jobs=two", emass::kExitUsage, "not \"two\"", ""},
        {"no details file", true, nullptr, "", "--details", emass::kExitUsage, "--details needs a value", ""},
        {"details before a tool", true, nullptr, "", "--details d.txt levels", emass::kExitUsage,
         "--jobs and --details before a tool have no meaning", ""},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so an EMASS.DAT left by one run cannot answer for the next.
        RunFolder folder;
        if (c.table) folder.linkStandardMassTable();
        if (c.inputKr) folder.write("INPUT.KR", c.inputKr);
        const Outcome o = runEmass(folder, c.answers, c.arguments);
        EXPECT_EQ(o.status, c.status) << c.what << ": " << o.err;
        EXPECT_NE(o.err.find(c.errorText), std::string::npos) << c.what << ": " << o.err;
        EXPECT_EQ(o.out, c.out) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(o.err, "") << c.what;
        }
        // Only a run that gets past its checks creates the result table.
        EXPECT_EQ(folder.exists("EMASS.DAT"), c.status == 0) << c.what;
    }
    {
        // A details file that cannot be created ends the run before the
        // first question, before anything is written.
        RunFolder folder;
        folder.linkStandardMassTable();
        // "plain" is an ordinary file, so no folder can exist below it and the path given to
        // --details cannot be created.
        folder.write("plain", "a file\n");
        const Outcome o = runEmass(folder, "0\n0\n82 82\n208 208\n", "--details plain/such/d.txt");
        EXPECT_EQ(o.status, emass::kExitWriteError);
        EXPECT_NE(o.err.find("plain: is not a folder"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(folder.exists("EMASS.DAT"));
    }
    // KEY above 2 leaves an empty result table.
    RunFolder folder;
    folder.linkStandardMassTable();
    runEmass(folder, "3\n");
    // The case table above already checks that the file exists after KEY = 3; this adds that
    // nothing was written into it.
    EXPECT_EQ(folder.read("EMASS.DAT"), "");
}

TEST(EndToEnd, ResultTableThatCannotBeCreated) {
    RunFolder folder;
    folder.linkStandardMassTable();
    // A folder that already bears the name of the result table keeps the program from opening a
    // file there.
    std::filesystem::create_directory(folder / "EMASS.DAT");
    const Outcome o = runEmass(folder, "0\n0\n82 82\n208 208\n");
    EXPECT_EQ(o.status, emass::kExitWriteError);
    EXPECT_NE(o.err.find("EMASS.DAT"), std::string::npos) << o.err;
}

// Calls the function that turns exceptions into exit statuses directly, with string streams in
// place of the console and standard error, so endings that are hard to provoke from outside can be
// checked too.
TEST(ExitStatus, EveryWayARunEnds) {
    struct Case {
        const char* what;
        std::function<void()> run;
        int status;
        std::string console;
        const char* errors;
    };
    // A stop text goes to the console with a blank in front and leaves the error stream empty; the
    // errors do the reverse. Read and write errors are put together from the file name and the
    // message, and an exception of another type counts as internal.
    const Case cases[] = {
        {"completed", [] {}, 0, "", ""},
        {"stop text", [] { throw emass::StopError("NDMAX"); }, emass::kExitStop, " NDMAX\n", ""},
        {"read error", [] { throw emass::ReadError("INPUT.KR", "line 2: \"x\" is not a number"); },
         emass::kExitReadError, "", "emass: read error: INPUT.KR: line 2: \"x\" is not a number\n"},
        {"write error", [] { throw emass::WriteError("EMASS.DAT", "cannot be written"); }, emass::kExitWriteError,
         "", "emass: write error: EMASS.DAT: cannot be written\n"},
        {"anything else", [] { throw std::logic_error("oops"); }, emass::kExitInternal, "",
         "emass: internal error: oops\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream console, errors;
        EXPECT_EQ(emass::runWithExitStatus(c.run, console, errors), c.status) << c.what;
        EXPECT_EQ(console.str(), c.console) << c.what;
        EXPECT_EQ(errors.str(), c.errors) << c.what;
    }
}

}  // namespace

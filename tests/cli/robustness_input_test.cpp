// Bad input from outside, through the real executable: answers, INPUT.KR,
// AME2003.dat and a result table that cannot be written. Every case ends
// with a message naming the file (or the console), the line and the value,
// a non-zero exit status, and no result row in EMASS.DAT; the cases that are
// sound input (CR LF line ends, long lines) complete.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "io/free_form.hpp"
#include "support/robustness_run.hpp"

namespace {

using emass::testing::resultRows;
using emass::testing::RunFolder;
using emass::testing::RunOutcome;

// Built from a count and a character, because the literal "\0" turned into a std::string would be
// empty. In "82" + kNul + " 82\n" the byte stays inside the answer and the text keeps its full
// length.
const std::string kNul(1, '\0');
const char* const kGoodKr = "1 2 3 4 5 6 7 8 9\n-47 1.3 0.7 26 1 0\n";

// One run of the executable and what it must end with. The cases below fill it by position, so the
// order of the fields matters.
struct Case {
    const char* what;
    std::string answers;
    // How the folder is prepared: "table" links the standard table;
    // "table:<text>" writes it; "table/" makes it a directory;
    // "table@<path>" links it to <path>; the same for "kr" (INPUT.KR)
    // and "dat" (EMASS.DAT).
    std::vector<std::string> setup;
    int status;
    // Looked up with find, so a fragment is enough. It must not be empty, since an empty text is
    // found in any message and would check nothing.
    std::string error;  // part of standard error
};

// Each case gets a folder of its own, so no file of one case can decide the next. The steps of
// setup are applied first, then the executable runs on the answers, then status, message and
// result table are checked.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        RunFolder folder;
        // Pairs the key a step begins with and the file it stands for. No key is the beginning of
        // another, so a step matches one file at most; a new key has to keep that.
        const std::pair<std::string, std::string> names[] = {
            {"table", "AME2003.dat"}, {"kr", "INPUT.KR"}, {"dat", "EMASS.DAT"}};
        for (const std::string& step : c.setup) {
            for (const auto& [key, file] : names) {
                // rfind from position 0 can match at the very start only, which makes it a test
                // for a prefix.
                if (step.rfind(key, 0) != 0) continue;
                // What follows the key selects the action: "table:16 8 -4.737\n" leaves ":16 8
                // -4.737\n", "table@/dev/zero" leaves "@/dev/zero", and "table:" leaves a lone
                // colon, which writes an empty file.
                const std::string rest = step.substr(key.size());
                // This branch links the mass table whichever key came before it, so a bare step is
                // for "table"; the cases give "kr" and "dat" with a suffix. It also has to come
                // first, because the later branches look at rest[0].
                if (rest.empty()) folder.linkStandardMassTable();
                else if (rest == "/") std::filesystem::create_directory(folder / file);
                else if (rest[0] == ':') folder.write(file, rest.substr(1));
                else if (rest[0] == '@') std::filesystem::create_symlink(rest.substr(1), folder / file);
            }
        }
        const RunOutcome o = emass::testing::runEmass(folder, c.answers);
        EXPECT_EQ(o.status, c.status) << c.what << ": " << o.err;
        EXPECT_NE(o.err.find(c.error), std::string::npos) << c.what << ": " << o.err;
        // The first line end must be the last character. With an empty text both sides are npos (0
        // - 1 wraps round) and this check passes, so it is the search for c.error above that
        // catches a missing message.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << c.what << ": one line of message: " << o.err;
        // Nothing untrue: no row for a run that could not compute one (a
        // device in place of EMASS.DAT is not read).
        if (std::filesystem::is_regular_file(folder / "EMASS.DAT")) {
            // is_regular_file is false for a missing file as well as for a folder, so a run that
            // never made the table passes. A table holding its header alone passes too.
            EXPECT_TRUE(resultRows(folder.read("EMASS.DAT")).empty()) << c.what;
        }
    }
}

const int readError = emass::kExitReadError;

TEST(RobustnessInput, BadConsoleAnswers) {
    // As many blanks as a line may hold. With " 3 5" behind them the line is four characters too
    // long, so it is refused for its length although its two values are sound. The expected
    // message spells the limit out as 1048576 and has to change with maxLineLength.
    const std::string longSpaces(emass::io::maxLineLength, ' ');
    runCases({
        {"answer not a number", "0\nyes\n", {"table"}, readError, "console: line 2: \"yes\" is not an integer"},
        {"answer with trailing garbage", "0\n0\n82x 82\n", {"table"}, readError,
         "console: line 3: \"82x\" is not a number"},
        {"no answers", "", {"table"}, readError, "console: line 1: the input ends before the integer of a read"},
        {"answers end early", "0\n0\n82 82\n208\n", {"table"}, readError,
         "console: line 5: the input ends after 1 of the 2 values of a read"},
        {"NUL byte in an answer", "0\n0\n82" + kNul + " 82\n", {"table"}, readError,
         "console: line 3: \"82\\x00\" is not a number"},
        {"answer line over the longest line", "0\n0\n" + longSpaces + " 3 5\n", {"table"}, readError,
         "console: line 3: the line is longer than 1048576 characters"},
        {"Zmin not a whole number", "0\n0\n50.5 52\n", {"table"}, readError, "Zmin = 50.5 is not a whole number"},
        {"Zmax absurd", "0\n0\n6 1e9\n", {"table"}, readError, "Zmax = 1e+09 is out of range"},
        {"Zmax beyond a double", "0\n0\n6 1e999\n", {"table"}, readError,
         "console: line 3: \"1e999\" is out of the range of a number"},
        {"Amin not a whole number", "0\n0\n82 82\n207.5 208\n", {"table"}, readError,
         "Amin = 207.5 is not a whole number"},
        {"negative mass number", "0\n0\n82 82\n-208 208\n", {"table"}, readError, "Amin = -208 is below Z = 82"},
        {"Z above A", "0\n0\n82 82\n80 81\n", {"table"}, readError, "Amin = 80 is below Z = 82"},
        {"KEY beyond 64 bits", "99999999999999999999\n", {"table"}, readError,
         "console: line 1: \"99999999999999999999\" is out of the range of an integer"},
    });
}

TEST(RobustnessInput, BadMassTables) {
    // The answers are sound and the same in every case, so only the table can end the run. The
    // link to /dev/zero never comes to an end, so the refusal has to come from a limit on the size
    // and not from reading the table to its end.
    runCases({
        {"no mass table", "0\n0\n82 82\n208 208\n", {}, readError, "AME2003.dat: the mass table cannot be opened"},
        {"mass table a directory", "0\n0\n82 82\n208 208\n", {"table/"}, readError, "AME2003.dat: is a directory"},
        {"mass table a device without end", "0\n0\n82 82\n208 208\n", {"table@/dev/zero"}, readError,
         "AME2003.dat: is larger than 64 MiB"},
        {"empty mass table", "0\n0\n82 82\n208 208\n", {"table:"}, readError,
         "AME2003.dat: the mass table holds no record"},
        {"mass table with a short last record", "0\n0\n82 82\n208 208\n", {"table:16 8 -4.737\n17 8\n"}, readError,
         "AME2003.dat: line 2: the record holds 2 of its 3 values"},
        {"mass table value not a number", "0\n0\n82 82\n208 208\n", {"table:16 8 -4.737\n208 82 abc\n"}, readError,
         "AME2003.dat: line 2: \"abc\" is not a number"},
        {"mass table value with trailing garbage", "0\n0\n82 82\n208 208\n", {"table:16 8 -4.737e\n"}, readError,
         "AME2003.dat: line 1: \"-4.737e\" is not a number"},
        {"mass table with a NUL byte", "0\n0\n82 82\n208 208\n", {"table:16 8" + kNul + " -4.737\n"}, readError,
         "AME2003.dat: line 1: \"8\\x00\" is not a number"},
    });
}

// A damaged mass table is refused when it is read, before any result file
// is touched: the EMASS.DAT of an earlier run stays as it was, in the
// dialogue and in `emass run`, whichever nucleus the run would compute.
TEST(RobustnessInput, DamagedMassTableLeavesEarlierResults) {
    // Compared byte for byte after both runs, so even a rewritten header would show.
    const std::string earlier = " KR\n earlier results, kept\n";
    const struct {
        const char* what;
        std::string table;
        const char* error;
    } cases[] = {
        {"a record without its mass excess takes nothing from the next", "16 8\n17 8 -0.809\n",
         "line 1: the record holds 2 of its 3 values"},
        {"a bad record far after the nucleus", std::string("16 8 -4.737\n").append(3000, '\n').append("300 120 x\n"),
         "line 3002: \"x\" is not a number"},
        {"A not a whole number", "16 8 -4.737\n17.5 8 -0.809\n", "line 2: A = 17.5 is not a whole number"},
        {"an evaluation file with a damaged record",
         "   format    :  a1,i3,i5,i5,i5,1x,a3,a4,1x,f14.6,f12.6\n"
         "   0    8    8   16 O         -4737.00217     0.00030\n"
         "   1    9    8   17 O          -808.7x421     0.00064\n",
         "line 3: \"-808.7x421\" is not a number"},
    };
    for (const auto& c : cases) {
        const std::string error = std::string("AME2003.dat: ").append(c.error);
        // Two folders with the same content, one for each way of starting the program, so that
        // neither run can hide what the other did to EMASS.DAT.
        RunFolder dialogue, run;
        for (const RunFolder* f : {&dialogue, &run}) {
            f->write("AME2003.dat", c.table);
            f->write("EMASS.DAT", earlier);
        }
        const RunOutcome d = emass::testing::runEmass(dialogue, "0\n0\n8 8\n16 16\n");
        // The shell changes into the folder first, so AME2003.dat and stderr.txt are relative to
        // it; a relative EMASS_EXECUTABLE would be looked up from there too. The single quotes
        // keep blanks in the paths together.
        std::ostringstream command;
        command << "cd '" << run.path().string() << "' && '" << EMASS_EXECUTABLE
                << "' run --set KR --z 8:8 --a 16:16 --mass-table AME2003.dat 2> stderr.txt";
        // system returns a wait status, not the exit status. It is decoded below, and a run ended
        // by a signal becomes -1, which cannot equal the expected status.
        const int raw = std::system(command.str().c_str());
        EXPECT_EQ(d.status, readError) << c.what;
        EXPECT_NE(d.err.find(error), std::string::npos) << c.what << ": " << d.err;
        // The table is read before the first question, so not even a prompt may reach the console.
        EXPECT_EQ(d.out, "") << c.what << ": nothing asked";
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readError) << c.what;
        EXPECT_NE(run.read("stderr.txt").find(error), std::string::npos)
            << c.what << ": " << run.read("stderr.txt");
        EXPECT_EQ(dialogue.read("EMASS.DAT"), earlier) << c.what;
        EXPECT_EQ(run.read("EMASS.DAT"), earlier) << c.what;
    }
}

TEST(RobustnessInput, BadParameterFiles) {
    // The leading 2 selects the set USER, which reads INPUT.KR. The answers end after the range of
    // Z, without the mass numbers that a single Z asks for. The file must therefore be refused
    // before that question, or the message would name the console instead.
    runCases({
        {"INPUT.KR missing", "2\n0\n1\n82 82\n", {"table"}, readError,
         "INPUT.KR: the parameter file of the set USER cannot be opened (No such file or directory)"},
        {"INPUT.KR a directory", "2\n0\n1\n82 82\n", {"table", "kr/"}, readError, "INPUT.KR: is a directory"},
        {"INPUT.KR empty", "2\n0\n1\n82 82\n", {"table", "kr:"}, readError,
         "INPUT.KR: line 1: the input ends after 0 of the 9 values of a read"},
        {"INPUT.KR truncated", "2\n0\n1\n82 82\n", {"table", "kr:1 2 3 4 5 6 7 8 9\n-47 1.3 0.7\n"}, readError,
         "INPUT.KR: line 3: the input ends after 3 of the 6 values of a read"},
        {"INPUT.KR value not a number", "2\n0\n1\n82 82\n", {"table", "kr:1 2 3 4 5 six 7 8 9\n"}, readError,
         "INPUT.KR: line 1: \"six\" is not a number"},
        {"INPUT.KR IMIRR with trailing garbage", "2\n0\n1\n82 82\n", {"table", "kr:1 2 3 4 5 6 7 8 9\n-47 1.3 0.7 26 1 0x\n"},
         readError, "INPUT.KR: line 2: \"0x\" is not an integer"},
        {"INPUT.KR with NUL bytes", "2\n0\n1\n82 82\n", {"table", "kr:" + kNul + kNul + "\n"}, readError,
         "INPUT.KR: line 1: \"\\x00\\x00\" is not a number"},
        {"INPUT.KR a device without line ends", "2\n0\n1\n82 82\n", {"table", "kr@/dev/zero"}, readError,
         "INPUT.KR: line 1: the line is longer than 1048576 characters"},
    });
}

TEST(RobustnessInput, ResultTablesThatCannotBeWritten) {
    // The range holds a nucleus that can be computed and the table is sound, so the target alone
    // ends the run. The link to /dev/full is refused for its kind, before a write could fail for
    // lack of space.
    runCases({
        {"EMASS.DAT a directory", "0\n0\n82 82\n208 208\n", {"table", "dat/"}, emass::kExitWriteError,
         "EMASS.DAT: EMASS.DAT is a folder, not a regular file"},
        {"EMASS.DAT on a full device", "0\n0\n82 82\n208 208\n", {"table", "dat@/dev/full"}, emass::kExitWriteError,
         "EMASS.DAT: EMASS.DAT is a character device, not a regular file"},
    });
    // /proc takes no new files, whoever runs the test.
    RunFolder scratch;
    // The console and the error stream go to the scratch folder, since the output folder /proc
    // cannot take them. The mass table is given by its path because no folder was prepared for
    // this run.
    std::ostringstream command;
    command << "'" << EMASS_EXECUTABLE << "' run --set KR --z 82:82 --a 208:208 --mass-table '"
            << EMASS_MASS_TABLE_PATH << "' --output-dir /proc > '" << (scratch / "out.txt").string() << "' 2> '"
            << (scratch / "err.txt").string() << "'";
    const int raw = std::system(command.str().c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, emass::kExitWriteError) << scratch.read("err.txt");
    // The lock file is the first file a run makes there.
    EXPECT_NE(scratch.read("err.txt").find("/proc/EMASS.LOCK: the lock file of the output folder cannot be created ("),
              std::string::npos)
        << scratch.read("err.txt");
    // The lock file comes before anything the run prints, so the console stays empty.
    EXPECT_EQ(scratch.read("out.txt"), "");
}

TEST(RobustnessInput, SoundInputInAwkwardFormCompletes) {
    // Hides the Case of the file's other tests: these runs succeed and need no folder steps or
    // expected message.
    struct Case {
        const char* what;
        std::string answers;
        std::string inputKr;  // empty: none
    };
    // "3 5" and maxLineLength - 3 blanks make a line of exactly the longest length, which is still
    // accepted. In the last case the values, the 1000000 characters and the CR make 1000019, below
    // the limit, and the text after the ninth value is passed over.
    const Case cases[] = {
        {"CR LF line ends", "0\r\n0\r\n3 5\r\n", ""},
        {"an answer line of the longest length", "0\n0\n3 5" + std::string(emass::io::maxLineLength - 3, ' ') + "\n",
         ""},
        {"INPUT.KR with CR LF line ends and a megabyte comment",
         "2\r\n0\r\n1\r\n3 5\r\n", std::string("1 2 3 4 5 6 7 8 9 ") + std::string(1000000, '#') + "\r\n-47 1.3 0.7 26 1 0\r\n"},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        folder.linkStandardMassTable();
        if (!c.inputKr.empty()) folder.write("INPUT.KR", c.inputKr);
        const RunOutcome o = emass::testing::runEmass(folder, c.answers);
        EXPECT_EQ(o.status, 0) << c.what << ": " << o.err;
        // Z 3 to 5 computes nothing, which is said.
        EXPECT_EQ(o.err.find("emass: the range holds no nucleus to compute: Zmax = 5 is below 6"), 0u) << c.what;
        // The whole header: set label, rule, two parameter pairs, column header.
        const std::vector<std::string> lines = emass::testing::linesOf(folder.read("EMASS.DAT"));
        // Ten lines are the header alone; an eleventh would be a row for a nucleus that was not
        // computed.
        EXPECT_EQ(lines.size(), 10u) << c.what;
    }
    (void)kGoodKr;
}

}  // namespace

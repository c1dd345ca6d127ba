// Runs that cannot stand behind a result do not report success, and no run
// destroys the results of another, through the real executable: the console
// is checked like a result file, closed standard descriptors never become
// result files, one run at a time writes in a folder, a refused run leaves
// the earlier results as they were, ranges that hold no nucleus are said,
// and the smaller refusals name what is wrong.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "support/run_folder.hpp"
#include "runtime/run_lock.hpp"

namespace {

using emass::testing::RunFolder;

// What one finished run left behind. The texts are read back from scratch files, so a stream that
// a test sends elsewhere is not captured here. The default status of -1 is no exit status a
// process can have, so a value that was never filled in cannot pass for success.
struct Ran {
    int status = -1;  // exit status as the shell gives it (128 + n for a signal)
    std::string out, err;
};

// Runs `emass ARGS` in `folder` with `answers` on standard input; the output
// and errors go to files of a scratch folder unless `stdoutTo`, `stderrTo`
// say otherwise (">&-" closes standard output).
Ran runEmass(const RunFolder& folder, const std::string& args, const std::string& answers,
             const std::string& stdoutTo = "", const std::string& stderrTo = "", const std::string& stdinFrom = "") {
    // A second folder takes the answers and the captured streams, so the folder under test holds
    // only what the test put there and what the run itself made.
    RunFolder scratch;
    scratch.write("answers.txt", answers);
    const std::string s = scratch.path().string();
    // The cd makes relative names such as AME2003.dat and EMASS.DAT resolve in `folder`. The
    // redirections are pasted in verbatim, in the order input, output, errors, so a caller can
    // pass any shell text, even a pipeline, in place of a plain redirection.
    const std::string command = "cd '" + folder.path().string() + "' && '" + EMASS_EXECUTABLE + "' " + args + " " +
                                (stdinFrom.empty() ? "< '" + s + "/answers.txt'" : stdinFrom) + " " +
                                (stdoutTo.empty() ? "> '" + s + "/out.txt'" : stdoutTo) + " " +
                                (stderrTo.empty() ? "2> '" + s + "/err.txt'" : stderrTo);
    // Two shells read the command: the one std::system starts and the bash inside it, needed for
    // PIPESTATUS. The first sees the text within double quotes, so a dollar sign meant for bash
    // must arrive escaped and a double quote in `args` would end the command early. Single quotes
    // pass through and do their work in bash.
    const int raw = std::system(("bash -c \"" + command + "\"").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, scratch.read("out.txt"), scratch.read("err.txt")};
}

// Command lines that name the table with --mass-table take this path and need no table in their
// folder. The dialogue has no such argument here, so its cases link the table into the folder as
// AME2003.dat.
std::string table() { return EMASS_MASS_TABLE_PATH; }

// The rows and header lines of an EMASS.DAT: every line is one of these.
bool onlyResultLines(const std::string& emassDat) {
    // The outer group is optional, so a blank line passes. A line of numbers passes whatever its
    // count of columns, even a row cut short, which is why the closed pipe test checks the last
    // newline itself. Words other than the listed headings fail, and so does a field of asterisks.
    const std::regex line(
        "^( KR| USER| =+| av,.*| V0,.*|( +-?[0-9.]+)+|  ? +A, +Z,.*| +[0-9]+ +[0-9]+( +-?[0-9]+\\.[0-9]{4})+)?$");
    for (const std::string& l : emass::testing::linesOf(emassDat)) {
        if (!std::regex_match(l, line)) return false;
    }
    // An empty file reaches this point too: no result lines is an acceptable outcome for this
    // check.
    return true;
}

// A failed console write has to reach the exit status on each path that prints: the dialogue, both
// computing commands and both help texts.
TEST(TrustConsole, AConsoleThatCannotBeWrittenEndsWithStatus4) {
    struct Case {
        const char* what;
        std::string args, answers;
    };
    const std::vector<Case> cases = {
        {"the dialogue", "", "0\n0\n8 8\n16 16\n"},
        {"emass run", "run --set KR --z 8:8 --a 16:16 --mass-table '" + table() + "'", ""},
        {"emass levels", "levels --A 16 --Z 8 --kind neutron", ""},
        {"emass --help", "--help", ""},
        {"emass run --help", "run --help", ""},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        folder.linkStandardMassTable();
        folder.write("EMASS.DAT", "earlier results\n");
        // /dev/full opens normally and then fails each write with "no space left", so the shell's
        // redirection succeeds and the error first appears inside the program, possibly only when
        // its buffer is flushed.
        const Ran r = runEmass(folder, c.args, c.answers, "> /dev/full");
        EXPECT_EQ(r.status, emass::kExitWriteError) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("emass: write error: standard output cannot be written"), std::string::npos)
            << c.what << ": " << r.err;
        // The C++ runtime prints "terminate called" when an exception escapes, so this tells a
        // reported error from an abort.
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << c.what << ": " << r.err;
    }
    // The dialogue fails at its first prompt, before any result file is made.
    RunFolder folder;
    folder.linkStandardMassTable();
    folder.write("EMASS.DAT", "earlier results\n");
    // The answers are complete and valid and the table is present, so nothing but the console can
    // end this run.
    EXPECT_EQ(runEmass(folder, "", "0\n0\n8 8\n16 16\n", "> /dev/full").status, emass::kExitWriteError);
    EXPECT_EQ(folder.read("EMASS.DAT"), "earlier results\n");
}

// POSIX gives a newly opened file the lowest free descriptor. With descriptor 1 or 2 closed at the
// start, the next file opened could become standard output or standard error, and prompts or notes
// would then be written into the results.
TEST(TrustConsole, ClosedStandardDescriptorsNeverBecomeResultFiles) {
    // A computed nucleus (trace lines, summary) and a range without a
    // nucleus (its note on standard error).
    const std::string computed = "0\n0\n8 8\n16 16\n", empty = "0\n0\n3 5\n";
    RunFolder reference;
    reference.linkStandardMassTable();
    // The reference runs with the same --jobs 1 as the cases, with its streams open, and its file
    // is what the closed runs are compared with.
    ASSERT_EQ(runEmass(reference, "--jobs 1", computed).status, 0);
    const std::string rows = reference.read("EMASS.DAT");
    // Checks the pattern against a normal file first, so a later mismatch points to the closed
    // descriptor and not to the pattern.
    ASSERT_TRUE(onlyResultLines(rows)) << rows;
    struct Case {
        const char* what;
        std::string answers, stdoutTo, stderrTo;
        int status;
    };
    // Each status is 0: a stream closed from the start counts as output nobody wants, unlike
    // /dev/full, which is open but fails and gives kExitWriteError.
    const std::vector<Case> cases = {
        {"standard output closed", computed, ">&-", "", 0},
        {"standard error closed", empty, "", "2>&-", 0},
        {"both closed", empty, ">&-", "2>&-", 0},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        folder.linkStandardMassTable();
        const Ran r = runEmass(folder, "--jobs 1", c.answers, c.stdoutTo, c.stderrTo);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        const std::string dat = folder.read("EMASS.DAT");
        EXPECT_TRUE(onlyResultLines(dat)) << c.what << ":\n" << dat;
        // Only the runs given the computed nucleus can equal the reference; the other range has no
        // rows to compare.
        if (c.answers == computed) {
            EXPECT_EQ(dat, rows) << c.what;
        }
        // These two searches look for console text by its own words: "INPUT" for output meant for
        // the console, "holds no nucleus" for the note meant for standard error.
        EXPECT_EQ(dat.find("INPUT"), std::string::npos) << c.what;
        EXPECT_EQ(dat.find("holds no nucleus"), std::string::npos) << c.what;
    }
    // Standard input closed: no answer, a read error, nothing touched.
    RunFolder folder;
    folder.linkStandardMassTable();
    folder.write("EMASS.DAT", "earlier results\n");
    // The last argument replaces the redirection from answers.txt, so the empty answers given here
    // are never read.
    const Ran r = runEmass(folder, "", "", "", "", "<&-");
    EXPECT_EQ(r.status, emass::kExitReadError) << r.err;
    EXPECT_NE(r.err.find("the input ends before the integer of a read (the answer KEY)"), std::string::npos) << r.err;
    EXPECT_EQ(folder.read("EMASS.DAT"), "earlier results\n");
}

// `emass | head`: the pipe closes, the next console write ends the run by
// SIGPIPE (status 141), and the result table holds whole lines only.
TEST(TrustConsole, AClosedPipeEndsTheRunBySigpipe) {
    RunFolder folder;
    folder.linkStandardMassTable();
    // head leaves after one byte, which closes the reading end. PIPESTATUS[0] picks the status of
    // emass, where the pipeline alone would give that of head. The C++ literal yields a backslash
    // before the dollar sign, which keeps the first shell from expanding it, so bash does.
    const Ran r = runEmass(folder, "--jobs 1", "0\n0\n8 8\n16 17\n", "| head -c 1 > /dev/null; exit \\${PIPESTATUS[0]}");
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    const std::string dat = folder.read("EMASS.DAT");
    // The signal may come before anything was written to the table, so an empty file is accepted;
    // otherwise the last byte must end a line.
    EXPECT_TRUE(dat.empty() || dat.back() == '\n');
    EXPECT_TRUE(onlyResultLines(dat)) << dat;
}

TEST(TrustLock, ASecondRunInTheFolderIsRefusedAtOnce) {
    struct Case {
        const char* what;
        std::string args, answers;
    };
    const std::string run = "run --set KR --z 8:8 --a 16:17 --mass-table '" + table() + "'";
    // The --resume case meets a settings file that is no real one, yet kExitLocked is expected:
    // the lock has to be tried before the earlier results are examined.
    const std::vector<Case> cases = {
        {"the dialogue", "", "0\n0\n8 8\n16 17\n"},
        {"emass run", run, ""},
        {"emass run --resume", run + " --resume", ""},
        {"emass run --output-dir", "", ""},  // filled below: another working folder, same output folder
    };
    for (const Case& c : cases) {
        RunFolder folder, elsewhere;
        folder.linkStandardMassTable();
        folder.write("EMASS.DAT", "the rows of the other run\n");
        folder.write("EMASS.SETTINGS", "the settings of the other run\n");
        // The test process plays the other run. The lock needs a name, since a temporary would be
        // destroyed at the end of the statement. Declared after `folder`, it is also destroyed
        // before it.
        const emass::RunLock otherRun(folder.path());
        Ran r;
        // This case is built here because the path of the locked folder exists only inside the
        // loop. It shows that the lock belongs to the output folder, not to the working folder.
        if (std::string(c.what) == "emass run --output-dir") {
            r = runEmass(elsewhere, run + " --output-dir '" + folder.path().string() + "'", "");
        } else {
            r = runEmass(folder, c.args, c.answers);
        }
        EXPECT_EQ(r.status, emass::kExitLocked) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("another run is writing in"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("wait until it ends, or give this run another output folder"), std::string::npos)
            << c.what;
        EXPECT_EQ(r.out, "") << c.what << ": not even the first prompt";
        EXPECT_EQ(folder.read("EMASS.DAT"), "the rows of the other run\n") << c.what;
        EXPECT_EQ(folder.read("EMASS.SETTINGS"), "the settings of the other run\n") << c.what;
    }
}

// Two identical `emass run --resume` in one folder (a requeued array job):
// the second is refused while the first computes; the first, killed by
// SIGKILL, leaves no lock behind.
TEST(TrustLock, ARunningResumeKeepsTheFolderAndItsKillFreesIt) {
    RunFolder folder, scratch;
    // exec replaces the shell by emass, so the process id from fork is that of the run itself.
    // Without it SIGKILL could end only the shell and leave a run that still holds the lock. The
    // range 16:40 asks for 25 mass numbers on one thread, to keep the first run busy while the
    // second is tried.
    const std::string command = "cd '" + folder.path().string() + "' && exec '" + EMASS_EXECUTABLE +
                                "' run --set KR --z 8:8 --a 16:40 --jobs 1 --quiet --resume --mass-table '" + table() +
                                "' > /dev/null 2>&1";
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and buffered output the child
        // copied from the test process.
        _exit(127);
    }
    // The first run holds the lock once it has made EMASS.DAT (probing the
    // lock meanwhile could refuse the first run itself).
    for (int i = 0; i < 600 && !folder.exists("EMASS.DAT"); ++i) {
        // Waits at most 600 times 50 ms, which is 30 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(folder.exists("EMASS.DAT")) << "the first run never started";
    EXPECT_THROW(emass::RunLock{folder.path()}, emass::RunLockedError);
    const Ran second = runEmass(
        folder, "run --set KR --z 8:8 --a 16:40 --jobs 1 --quiet --resume --mass-table '" + table() + "'", "");
    EXPECT_EQ(second.status, emass::kExitLocked) << second.err;
    kill(first, SIGKILL);
    int status = 0;
    // kill returns before the process is gone. Waiting for it here ensures that its descriptors
    // are closed before the lock is tried again below.
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // SIGKILL leaves the run no chance to clean up, so the lock must not depend on the run
    // removing anything.
    EXPECT_NO_THROW(emass::RunLock{folder.path()});
}

// Each case plants three earlier files, makes the run fail on its input, and expects all three
// unchanged. Input must therefore be checked to its last answer before any result file is opened
// for writing.
TEST(TrustInput, ARefusedRunLeavesTheEarlierResults) {
    struct Case {
        const char* what;
        std::string args, answers;
        std::vector<std::pair<std::string, std::string>> files;  // name, text ("" : the standard table)
        int status;
        std::string error;
    };
    const std::string goodKr = "1 2 3 4 5 6 7 8 9\n-47 1.3 0.7 26 1 0\n";
    const std::vector<std::pair<std::string, std::string>> withTable = {{"AME2003.dat", ""}};
    const std::string run = "run --set KR --mass-table '" + table() + "' ";
    const int readError = emass::kExitReadError, usage = emass::kExitUsage;
    // The same limit gives a different status by its source: a bad answer or file is a read error,
    // a bad command-line value a usage error. For Z = 8, Amax = 100000 gives N = 100000 - 8 =
    // 99992, and the largest Amax is 542 + 8 = 550.
    const std::vector<Case> cases = {
        {"a bad first answer", "", "x\n", withTable, readError, "console: line 1: \"x\" is not an integer"},
        {"no answers", "", "", withTable, readError, "the input ends before the integer of a read (the answer KEY)"},
        {"no mass table", "", "0\n0\n8 8\n16 16\n", {}, readError, "AME2003.dat: the mass table cannot be opened"},
        {"a bad INPUT.KR", "", "2\n0\n2\n8 8\n16 16\n", {{"AME2003.dat", ""}, {"INPUT.KR", "1 2 3\n"}}, readError,
         "INPUT.KR: line 2: the input ends after 3 of the 9 values"},
        {"a bad last answer", "", "0\n0\n8 8\n16 x\n", withTable, readError,
         "console: line 4: \"x\" is not a number (the answer Amin,Amax)"},
        {"a leading comma", "", "0\n0\n,8\n9\n", withTable, readError,
         "console: line 3: an empty value (nothing before a comma) where value 1 of the 2 of the read is expected "
         "(the answer Zmin,Zmax)"},
        {"mass numbers beyond the model", "", "0\n0\n8 8\n16 100000\n", withTable, readError,
         "Amax = 100000 gives N = 99992 for Z = 8, beyond the 542 neutrons the model computes: Amax can be at "
         "most 550"},
        {"proton numbers beyond the model", "", "0\n0\n6 600\n", withTable, readError,
         "Zmax = 600 is beyond the model, which computes at most 542 protons"},
        {"a range of Z whose mass numbers go beyond the model", "", "0\n0\n6 300\n", withTable, readError,
         "Zmax can be at most 231"},
        {"IMIRR 2", "", "2\n0\n2\n8 8\n16 16\n", {{"AME2003.dat", ""}, {"INPUT.KR", "1 2 3 4 5 6 7 8 9\n-47 1.3 0.7 26 1 2\n"}},
         readError, "INPUT.KR: line 2: IMIRR = 2 is not 0 (no mirror nucleus) or 1 (the mirror nucleus added)"},
        {"IMIRR -1", "", "2\n0\n2\n8 8\n16 16\n", {{"AME2003.dat", ""}, {"INPUT.KR", "1 2 3 4 5 6 7 8 9\n-47 1.3 0.7 26 1 -1\n"}},
         readError, "IMIRR = -1 is not 0"},
        {"a radius of 0", "", "2\n0\n2\n8 8\n16 16\n", {{"AME2003.dat", ""}, {"INPUT.KR", "1 2 3 4 5 6 7 8 9\n-47 0 0.7 26 1 0\n"}},
         readError, "INPUT.KR: line 2: the radius parameter R0 = 0 must be above 0"},
        {"a negative diffuseness", "", "2\n0\n2\n8 8\n16 16\n",
         {{"AME2003.dat", ""}, {"INPUT.KR", "1 2 3 4 5 6 7 8 9\n-47 1.3 -0.7 26 1 0\n"}}, readError,
         "INPUT.KR: line 2: the diffuseness A0 = -0.7 must be above 0"},
        {"emass run, no mass table", "run --set KR --z 8:8 --a 16:16 --mass-table none.dat", "", {}, readError,
         "none.dat: the mass table cannot be opened"},
        {"emass run, a bad INPUT.KR", "run --set USER --ndim 2 --z 8:8 --a 16:16 --mass-table '" + table() + "'", "",
         {{"INPUT.KR", "1 2 3 4 5 6 7 8 9\n-47 1.3 0.7 26 1 2\n"}}, readError, "IMIRR = 2 is not 0"},
        {"emass run, mass numbers beyond the model", run + "--z 8:8 --a 16:100000", "", {}, usage,
         "--z, --a: Amax = 100000 gives N = 99992 for Z = 8"},
        {"emass run, proton numbers beyond the model", run + "--z -1:1000", "", {}, usage,
         "--z: Zmax = 1000 is beyond the model"},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        for (const auto& [name, text] : c.files) {
            // Empty text stands for the standard table only under the name AME2003.dat; under
            // another name it would write an empty file.
            if (name == "AME2003.dat" && text.empty()) folder.linkStandardMassTable();
            else folder.write(name, text);
        }
        folder.write("EMASS.DAT", "earlier results\n");
        folder.write("PES.DAT", "earlier surfaces\n");
        folder.write("EMASS.SETTINGS", "earlier settings\n");
        const Ran r = runEmass(folder, c.args, c.answers);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(folder.read("EMASS.DAT"), "earlier results\n") << c.what;
        EXPECT_EQ(folder.read("PES.DAT"), "earlier surfaces\n") << c.what;
        EXPECT_EQ(folder.read("EMASS.SETTINGS"), "earlier settings\n") << c.what;
    }
}

// A reversed range is a valid request with nothing to do, so it ends with status 0 and a note.
// Unlike a refused run, it does write EMASS.DAT.
TEST(TrustRanges, ARangeWithoutANucleusIsSaid) {
    struct Case {
        const char* what;
        std::string args, answers;
        std::string note;
    };
    const std::string run = "run --set KR --mass-table '" + table() + "' ";
    const std::vector<Case> cases = {
        {"Zmin above Zmax", "", "0\n0\n9 8\n", "emass: the range holds no nucleus to compute: Zmin = 9 is above Zmax = 8"},
        {"|Zmin| above Zmax", "", "0\n0\n-9 8\n", "|Zmin| = 9 is above Zmax = 8"},
        {"Amin above Amax", "", "0\n0\n8 8\n18 16\n", "Amin = 18 is above Amax = 16"},
        {"emass run, Zmin above Zmax", run + "--z 9:8", "",
         "emass run: the range holds no nucleus to compute: Zmin = 9 is above Zmax = 8"},
        {"emass run, Amin above Amax", run + "--z 8:8 --a 18:16", "", "Amin = 18 is above Amax = 16"},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        folder.linkStandardMassTable();
        const Ran r = runEmass(folder, c.args, c.answers);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("EMASS.DAT holds its header only"), std::string::npos) << c.what << ": " << r.err;
        // Ten lines are the header alone; a computed nucleus would add a row.
        EXPECT_EQ(emass::testing::linesOf(folder.read("EMASS.DAT")).size(), 10u) << c.what;
    }
}

TEST(TrustSmallThings, MessagesNameWhatIsReallyWrong) {
    struct Case {
        const char* what;
        std::string args;
        int status;
        std::string error;  // part of standard error; empty: none expected
    };
    // All cases share this folder and run in turn, so each run must give up its lock before the
    // next one starts.
    RunFolder folder;
    folder.write("a-file", "not a folder\n");
    // Zmin = 9 above Zmax = 8 leaves nothing to compute, so the cases with accepted options end
    // quickly with status 0.
    const std::string run = "run --set KR --z 9:8 --mass-table '" + table() + "' ";
    const std::vector<Case> cases = {
        {"--output-dir naming a file", run + "--output-dir a-file", emass::kExitWriteError,
         "a-file: is not a folder"},
        {"--output-dir naming a folder still to be made", run + "--output-dir new/folder", 0, ""},
        {"an unknown option after --jobs", "--jobs 1 --quiet", emass::kExitUsage,
         "emass: unknown option \"--quiet\""},
        {"emass run takes -j as the dialogue does", run + "-j 1", 0, ""},
        {"emass run takes --jobs=N", run + "--jobs=1", 0, ""},
        {"KR* expanded by the shell", "run --set KR1 --z 8:8 --a 16:16", emass::kExitUsage,
         "write --set 'KR*' in quotes"},
    };
    for (const Case& c : cases) {
        const Ran r = runEmass(folder, c.args, "");
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        // An accepted run still prints the note about its empty range, so with no expected text
        // only the status is compared.
        if (!c.error.empty()) {
            EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
        }
    }
}

// The documentation and the help texts never show KR* unquoted after
// --set, where a shell would put the names of matching files in its place.
TEST(TrustSmallThings, KrStarIsQuotedWhereverItIsShownAsAnArgument) {
    RunFolder folder;
    std::vector<std::pair<std::string, std::string>> texts;
    {
        std::ifstream in(std::string(EMASS_SOURCE_DIR) + "/README.md");
        std::ostringstream s;
        s << in.rdbuf();
        texts.emplace_back("README.md", s.str());
    }
    // Both streams are joined, so the check holds wherever a help text is printed.
    for (const char* args : {"--help", "run --help", "levels --help"}) {
        const Ran r = runEmass(folder, args, "");
        texts.emplace_back(args, r.out + r.err);
    }
    // Matches --set KR*, --set=KR* and a list such as --set USER|KR*. A quote between --set and
    // the value breaks the match, so --set 'KR*' is accepted.
    const std::regex unquoted("--set[ =]+([A-Z|]*\\|)?KR\\*");
    for (const auto& [name, text] : texts) {
        EXPECT_FALSE(std::regex_search(text, unquoted)) << name;
    }
}

}  // namespace

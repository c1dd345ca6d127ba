// The file policy of every command on the paths the first checks did not
// reach, through the real executable, one table per kind of fault: an output
// onto an input through a folder that does not exist yet, another run's
// files written through a side door (its folder, a hard or symbolic link),
// files left behind by a refused command, a symbolic link to nothing as an
// output, and outputs kept when standard output was lost.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_fixture.hpp"
#include "core/errors.hpp"
#include "runtime/run_lock.hpp"
#include "runtime/run_record.hpp"
#include "support/run_folder.hpp"

namespace {

namespace fs = std::filesystem;
using emass::testing::RunFolder;

// The outcome of one command. `status` stays -1 unless the shell exits normally, and `out` is
// captured only when the arguments do not redirect standard output themselves.
struct Ran {
    int status = -1;
    std::string out, err;
};

// `emass ARGS` in `folder` by bash (ARGS may redirect standard output or
// give standard input); standard error to a scratch file.
Ran emass(const RunFolder& folder, const std::string& args) {
    // The script and the captured streams go in a folder of their own, so they never mix with the
    // files of `folder`, which runCases compares and searches afterwards.
    RunFolder scratch;
    const std::string s = scratch.path().string();
    // The search is for the sign and a blank, so a case must write its redirection as `>
    // /dev/full` with the blank. `<(cat t.dat)` contains no `< ` and still gets /dev/null as
    // standard input, while `< <(echo x)` counts as given input.
    const bool redirected = args.find("> ") != std::string::npos;
    const bool input = args.find("< ") != std::string::npos;
    // A script file spares ARGS another layer of quoting, so `$'...'` and `<(...)` reach bash as
    // the case wrote them. The capture to out.txt is added only without a redirection in ARGS: the
    // shell applies redirections from left to right, and a later one would override the one under
    // test.
    scratch.write("run.sh", "cd '" + folder.path().string() + "' && '" + EMASS_EXECUTABLE + "' " + args +
                                (input ? " " : " < /dev/null ") + (redirected ? "" : "> '" + s + "/out.txt' ") +
                                "2> '" + s + "/err.txt'\n");
    // std::system starts sh, which need not know process substitution, hence the explicit bash.
    // The script's status is that of its last command, so the tool's own exit code comes back
    // here.
    const int raw = std::system(("bash '" + s + "/run.sh'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, scratch.read("out.txt"), scratch.read("err.txt")};
}

// The cases work on a copy of this table, named t.dat, so a command that does write onto its input
// harms only the copy.
const std::string kTable = EMASS_MASS_TABLE_PATH;
// The closing blank lets a case append its options directly. Some cases cut this string at "t.dat"
// to put another table there, so --reference has to stay the last option and that name must not
// occur earlier.
const std::string kOneNucleus = "run --set KR --Z 8:8 --A 16:16 --quiet --jobs 1 --reference t.dat ";

// The details of 16O to 19O, made once by a real run: enough for a fit of
// two parameters.
const std::string& detailsText() {
    // The static is filled on the first call and shared by every later one, so the four nuclei are
    // computed once per test process for this text.
    static const std::string text = [] {
        RunFolder f;
        const Ran r = emass(f, "run --set KR --Z 8:8 --A 16:19 --quiet --jobs 2 --reference '" + kTable +
                                   "' --details d.txt");
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a lambda
        // that returns a string. After a failure here the later cases still run, on whatever text
        // was read.
        EXPECT_EQ(r.status, 0) << r.err;
        return f.read("d.txt");
    }();
    return text;
}

// The EMASS.DAT of the run of detailsText().
const std::string& resultText() {
    static const std::string text = [] {
        RunFolder f;
        const Ran r = emass(f, "run --set KR --Z 8:8 --A 16:19 --quiet --jobs 2 --reference '" + kTable +
                                   "' --details d.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        // This is a second run of the same command, so its EMASS.DAT belongs with detailsText()
        // only if both runs wrote the same details byte for byte, even with two jobs. The cases
        // that combine the two files rely on that.
        EXPECT_EQ(f.read("d.txt"), detailsText());
        return f.read("EMASS.DAT");
    }();
    return text;
}

// A chart of 30 nuclei and a table of 25 of them: enough to train a
// correction.
void writeChart(const RunFolder& f) {
    // `rows` becomes the computed chart and `table` the measured masses, both built in the same
    // pass so that they agree on the mass of each nucleus they share.
    std::vector<emass::testing::FixtureRow> rows;
    std::string table = "Z N M\n";
    for (int z = 40; z < 45; ++z) {
        for (int n = 50; n < 56; ++n) {
            // The masses lie on a plane in N and Z: -80 at Z = 40, N = 50 and -80 + 10 - 6 = -76
            // at Z = 44, N = 55. The sine handed to ethFor below varies smoothly with Z and N and
            // stays within 0.4 of zero.
            const double mexp = -80.0 + 2.0 * (n - 50) - 1.5 * (z - 40);
            rows.push_back({double(z + n), double(z), 0.1,
                            emass::testing::ethFor(z + n, z, mexp, 0.4 * std::sin(0.6 * z + 0.3 * n)), mexp});
            // N = 55 is left out for each of the five Z, so 30 nuclei are in the chart and 25 in
            // the table.
            if (n < 55) table += std::to_string(z) + " " + std::to_string(n) + " " + std::to_string(mexp) + "\n";
        }
    }
    f.write("chart.dat", emass::testing::emassDatText(rows));
    f.write("masses.dat", table);
}

// Every folder's standard contents for the cases: the mass table t.dat, the
// details d.txt, a chart and its masses.
void standardFiles(const RunFolder& f) {
    // copy_file throws when the target exists, so this function needs a folder that has no t.dat
    // yet and can be called only once on it.
    fs::copy_file(kTable, f / "t.dat");
    f.write("d.txt", detailsText());
    writeChart(f);
}

// One row of a fault table: the command, what it must report and what it must not leave. `what`
// labels the failures of the row through SCOPED_TRACE.
struct Case {
    const char* what;
    std::string args;
    int status;
    std::string err;                      // part of standard error
    std::vector<std::string> absent = {};  // paths that must not exist afterwards
};

// Runs each case in a fresh folder prepared by `prepare`, and checks its
// status, its message, that the inputs are as they were and that nothing
// named in `absent` was made.
void runCases(const std::vector<Case>& cases, const std::function<void(RunFolder&)>& prepare) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the files and locks of one command from deciding the
        // outcome of the next.
        RunFolder f;
        standardFiles(f);
        // A table that needs no extra files passes {}, and calling an empty std::function would
        // throw.
        if (prepare) prepare(f);
        // Read after `prepare` and before the command, so the comparison below sees only what the
        // command changed. d.txt is compared with detailsText() instead, so `prepare` must leave
        // that file alone.
        const std::string table = f.read("t.dat"), chart = f.read("chart.dat");
        const Ran r = emass(f, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(f.read("t.dat"), table);
        EXPECT_EQ(f.read("d.txt"), detailsText());
        EXPECT_EQ(f.read("chart.dat"), chart);
        for (const std::string& p : c.absent) {
            std::error_code ec;
            // symlink_status looks at the name itself. Plain exists() follows links and would
            // report a link to nothing as absent, hiding one that the command had left.
            EXPECT_FALSE(fs::exists(fs::symlink_status(f / p, ec))) << p;
        }
        // No name in the folder, at whatever depth, may begin with a dot after the command,
        // whether it succeeded or was refused. A `prepare` must therefore not create such names
        // either.
        for (const auto& e : fs::recursive_directory_iterator(f.path())) {
            EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << "left: " << e.path();
        }
    }
}

// While nosuch does not exist the system cannot resolve nosuch/../t.dat, so asking whether two
// existing files are the same finds no clash; once the folder is made, that spelling leads to
// t.dat. The clash has to be found beforehand, and the folders listed as absent show that nothing
// was made on the way to the refusal.
TEST(OutputPaths, NoOutputOntoAnInputThroughAFolderThatDoesNotExistYet) {
    const std::string fit = "fit d.txt --reference t.dat --free av,as ";
    runCases(
        {
            {"run details onto the mass table", kOneNucleus + "--output-dir r --details nosuch/../t.dat",
             emass::kExitWriteError, "the details file is the same file as the mass table", {"r", "nosuch"}},
            {"run details onto its own EMASS.DAT, both folders still to be made",
             kOneNucleus + "--output-dir new/r --details new/x/../r/EMASS.DAT", emass::kExitWriteError,
             "the details file is the same file as EMASS.DAT", {"new"}},
            {"run results onto the mass table, the folder spelled through one to be made",
             "run --set KR --Z 8:8 --A 16:16 --quiet --reference res/EMASS.DAT --output-dir nosuch/../res",
             emass::kExitWriteError, "EMASS.DAT is the same file as the mass table", {"nosuch", "res/EMASS.LOCK"}},
            {"fit onto its details", fit + "--output nosuch/../d.txt", emass::kExitWriteError,
             "--output is the same file as the details file (d.txt)", {"nosuch"}},
            {"fit's two outputs one file in a folder to be made", fit + "--output new/x --covariance new/./y/../x",
             emass::kExitWriteError, "--covariance is the same file as --output (new/x)", {"new"}},
            {"correct onto its table", "correct chart.dat --reference masses.dat --save nosuch/../chart.dat",
             emass::kExitWriteError, "--save is the same file as the result table", {"nosuch"}},
            {"the dialogue's details onto its mass table", "--details nosuch/../AME2003.dat < /dev/null",
             emass::kExitWriteError, "the details file is the same file as the mass table", {"nosuch", "EMASS.LOCK"}},
        },
        [](RunFolder& f) {
            // The dialogue takes no --reference in its case; its mass table is AME2003.dat in the
            // current folder, here a link to t.dat.
            fs::create_symlink("t.dat", f / "AME2003.dat");
            fs::create_directory(f / "res");
            // A usable mass table that already bears the name of a result file, so that a run with
            // res as its output folder would replace its own input.
            fs::copy_file(f / "t.dat", f / "res/EMASS.DAT");
        });
    // A folder still to be made is made where the path leads: new/../x is x.
    RunFolder f;
    standardFiles(f);
    const Ran made = emass(f, kOneNucleus + "--output-dir a/b/../c --details e/../f/d2.txt");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(f.exists("a/c/EMASS.DAT"));
    EXPECT_TRUE(f.exists("f/d2.txt"));
    // Making each folder of the path as it is spelled would have left a/b and e behind.
    EXPECT_FALSE(f.exists("a/b"));
    EXPECT_FALSE(f.exists("e"));
}

TEST(OutputPaths, AnotherRunsFilesAreHeldAgainstEveryOutput) {
    // A run holds c3 (its folder and its EMASS.DAT, as a running one does).
    runCases(
        {
            {"details onto its EMASS.DAT", kOneNucleus + "--output-dir c5 --details c3/EMASS.DAT", emass::kExitLocked,
             "another run is writing the file c3/EMASS.DAT", {"c5"}},
            {"details onto a hard link to it", kOneNucleus + "--output-dir c5 --details hard.dat", emass::kExitLocked,
             "another run is writing the file hard.dat", {"c5"}},
            {"details onto a symbolic link to it", kOneNucleus + "--output-dir c5 --details soft.dat",
             emass::kExitLocked, "another run is writing the file soft.dat", {"c5"}},
            {"details into its folder", kOneNucleus + "--output-dir c5 --details c3/mine.txt", emass::kExitLocked,
             "is in the folder c3, where another run is writing", {"c5", "c3/mine.txt"}},
            {"a folder whose EMASS.DAT is a hard link to it", kOneNucleus + "--output-dir c7", emass::kExitLocked,
             "another run is writing the file c7/EMASS.DAT", {"c7/EMASS.LOCK", "c7/EMASS.SETTINGS"}},
            {"fit into its folder", "fit d.txt --reference t.dat --output c3/fit.kr", emass::kExitLocked,
             "--output is in the folder c3, where another run is writing", {"c3/fit.kr", "c3/fit.kr.cov"}},
            {"fit onto a symbolic link to its EMASS.DAT", "fit d.txt --reference t.dat --output x.kr --covariance soft.dat",
             emass::kExitLocked, "another run is writing the file soft.dat (--covariance)", {"x.kr"}},
            {"correct onto a hard link to it", "correct chart.dat --reference masses.dat --save hard.dat",
             emass::kExitLocked, "another run is writing the file hard.dat (--save)", {}},
            {"the dialogue's details into its folder", "--details c3/mine.txt < /dev/null", emass::kExitLocked,
             "is in the folder c3, where another run is writing", {"c3/mine.txt", "EMASS.LOCK"}},
        },
        [](RunFolder& f) {
            fs::create_directory(f / "c3");
            f.write("c3/EMASS.DAT", "rows of the running run\n");
            // A hard link is a second name of the same file with nothing in its path that points
            // to c3, so comparing paths cannot recognise it.
            fs::create_hard_link(f / "c3/EMASS.DAT", f / "hard.dat");
            fs::create_symlink("c3/EMASS.DAT", f / "soft.dat");
            fs::create_directory(f / "c7");
            // The folder c7 is not held itself. Only its EMASS.DAT, the same file as the held one,
            // gives a reason to refuse it.
            fs::create_hard_link(f / "c3/EMASS.DAT", f / "c7/EMASS.DAT");
            fs::create_symlink("t.dat", f / "AME2003.dat");
            // Held by this test process for the command's whole life; the
            // RunFolder goes after the locks close.
            static std::vector<emass::RunLock> held;
            // The vector is static so that the locks outlast this lambda and still stand when
            // runCases starts the command. Clearing it first destroys the lock objects of the
            // previous case.
            held.clear();
            // Both locks are needed: c3/mine.txt is a new file and can be refused only for the
            // folder, while hard.dat lies outside c3 and can be refused only for the file.
            held.emplace_back(f / "c3");
            held.push_back(emass::RunLock::ofFile(f / "c3/EMASS.DAT"));
        });
}

TEST(OutputPaths, ARefusedCommandLeavesNothingBehind) {
    runCases(
        {
            {"resume refused for the details, in a folder made for it",
             kOneNucleus + "--output-dir new/r --resume --details foreign.txt", emass::kExitReadError,
             "foreign.txt: was written for another run", {"new"}},
            {"resume refused: the details missing beside kept rows",
             kOneNucleus + "--output-dir kept --resume --details other.txt", emass::kExitReadError,
             "other.txt: does not exist, and EMASS.DAT holds 1 nuclei", {"other.txt", "kept/EMASS.LOCK"}},
            {"the dialogue refused at its first answer", "--details out/d.txt < <(echo x)", emass::kExitReadError,
             "console", {"out", "EMASS.LOCK", "EMASS.DAT", "EMASS.SETTINGS"}},
            {"another run in the folder", kOneNucleus + "--output-dir held/new --details held/new/d.txt",
             emass::kExitLocked, "another run is writing in held/new", {"held/new/d.txt", "held/new/EMASS.DAT"}},
        },
        [](RunFolder& f) {
            fs::create_symlink("t.dat", f / "AME2003.dat");
            // The header names the set KR* while kOneNucleus computes KR, so these details cannot
            // belong to the run being resumed.
            f.write("foreign.txt", "# emass details 1\n# set KR*\n");
            // A real run without --details: it leaves the one row of 16O, the "1 nuclei" of the
            // message, and no details file to go with it.
            const Ran kept = emass(f, kOneNucleus + "--output-dir kept");
            EXPECT_EQ(kept.status, 0) << kept.err;
            // Removed so that the check for kept/EMASS.LOCK sees only a lock file made by the
            // refused resume.
            fs::remove(f / "kept/EMASS.LOCK");
            fs::create_directories(f / "held/new");
            static std::optional<emass::RunLock> held;
            // The optional is static for the same reason as the vector of locks in the test above:
            // the lock must still be held after this lambda returns.
            held.reset();
            held.emplace(f / "held/new");
        });
}

TEST(OutputPaths, ASymbolicLinkToNothingIsRefusedAsAnOutput) {
    // The message quotes the target as the link stores it, so the cases that go through `dangling`
    // can share this text, while linked/EMASS.DAT has its own with ../nowhere/file.
    const std::string says = "a symbolic link to nowhere/file, which does not exist";
    runCases(
        {
            {"run details", kOneNucleus + "--output-dir r --details dangling", emass::kExitWriteError, says, {"r", "nowhere"}},
            {"the run's own EMASS.DAT", kOneNucleus + "--output-dir linked", emass::kExitWriteError,
             "linked/EMASS.DAT: EMASS.DAT is a symbolic link to ../nowhere/file", {"nowhere", "linked/EMASS.LOCK"}},
            {"the output folder", kOneNucleus + "--output-dir dangling/r", emass::kExitWriteError,
             "goes through a symbolic link (dangling) to nowhere/file", {"nowhere"}},
            {"fit's parameter file", "fit d.txt --reference t.dat --output dangling", emass::kExitWriteError, says,
             {"nowhere", "dangling.cov"}},
            {"correct's correction file", "correct chart.dat --reference masses.dat --save dangling",
             emass::kExitWriteError, says, {"nowhere"}},
        },
        [](RunFolder& f) {
            // Not even the folder nowhere exists. A command that wrote through the link would have
            // to make it, which the absent lists would show.
            fs::create_symlink("nowhere/file", f / "dangling");
            fs::create_directory(f / "linked");
            // A relative target counts from the folder of the link, so from linked/ it takes the
            // ../ to reach the same place as `dangling`.
            fs::create_symlink("../nowhere/file", f / "linked/EMASS.DAT");
        });
    // The link stays as it was.
    RunFolder f;
    standardFiles(f);
    fs::create_symlink("nowhere/file", f / "dangling");
    // Run outside the table because `absent` can only show that a path is missing, not that the
    // link is still there with its old target.
    EXPECT_EQ(emass(f, "fit d.txt --reference t.dat --output dangling").status, emass::kExitWriteError);
    EXPECT_TRUE(fs::is_symlink(f / "dangling"));
    EXPECT_EQ(fs::read_symlink(f / "dangling"), "nowhere/file");
    // A link to a file that is there is followed: the file is replaced.
    f.write("target.kr", "old\n");
    fs::create_symlink("target.kr", f / "link.kr");
    const Ran followed = emass(f, "fit d.txt --reference t.dat --free av,as --output link.kr");
    ASSERT_EQ(followed.status, 0) << followed.err;
    // Renaming a finished file onto link.kr would turn the link into a plain file and leave "old"
    // in target.kr. The two checks together show that the target was replaced and the link kept.
    EXPECT_TRUE(fs::is_symlink(f / "link.kr"));
    EXPECT_NE(f.read("target.kr"), "old\n");
}

TEST(OutputPaths, NoOutputIsKeptWhenStandardOutputIsLost) {
    // Writing to /dev/full fails as on a full disk, so the report on standard output is lost
    // although the output files themselves could be written. The folder f, needed only for the
    // fit's files, must not remain either.
    runCases(
        {
            {"fit", "fit d.txt --reference t.dat --free av,as --output f/fit.kr > /dev/full", emass::kExitWriteError,
             "f/fit.kr and f/fit.kr.cov are not written: standard output cannot be written", {"f"}},
            {"correct", "correct chart.dat --reference masses.dat --save k.corr > /dev/full", emass::kExitWriteError,
             "k.corr is not written", {"k.corr"}},
        },
        {});
    // With standard output written, both are.
    RunFolder f;
    standardFiles(f);
    // The same fit as in the table but with its standard output captured, which ties the missing
    // files above to the lost output and not to the fit.
    const Ran r = emass(f, "fit d.txt --reference t.dat --free av,as --output f/fit.kr");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(f.exists("f/fit.kr"));
    EXPECT_TRUE(f.exists("f/fit.kr.cov"));
}

// Results that were wrong with status 0: the inputs are checked as the
// command that made them checks them, and what is recorded is what was
// read.
TEST(OutputPaths, NoWrongResultWithStatus0) {
    const auto changedS = [] {
        std::string d = detailsText();
        // The S of the last row (its ninth field) changed, its Eth not.
        const std::size_t row = d.rfind('\n', d.size() - 2) + 1;
        std::size_t field = row;
        // Each pass skips blanks, then the field, then the blanks behind it, and so lands on the
        // start of the next field. Eight passes lead from the first field to the ninth.
        for (int k = 0; k < 8; ++k) field = d.find_first_not_of(' ', d.find(' ', d.find_first_not_of(' ', field)));
        // The sign is kept and the number stays readable, so only its value can be objected to:
        // -1.2 becomes -91.2, and 1.2 becomes 9.2.
        d.replace(field, 1, d[field] == '-' ? "-9" : "9");
        return d;
    }();
    // Both cases use the same result table and covariance and differ only in the details file. The
    // first must succeed, so the refusal of the second comes from the changed S.
    const std::string derive = "derive EMASS.DAT --covariance s.kr.cov --details ";
    runCases(
        {
            {"the covariance of its own details", derive + "d.txt", 0, ""},
            {"details whose S no longer gives their Eth", derive + "changed.txt", emass::kExitReadError,
             "changed.txt: the row of A = 19, Z = 8: its "},
        },
        [&](RunFolder& f) {
            f.write("EMASS.DAT", resultText());
            f.write("changed.txt", changedS);
            // Fitted to the unchanged d.txt. The covariance that derive reads is written beside
            // the parameter file, as s.kr.cov.
            const Ran cov = emass(f, "fit d.txt --reference t.dat --free av,as --at-start --output s.kr");
            EXPECT_EQ(cov.status, 0) << cov.err;
        });
    // A table through a pipe: the correction records the digest of what was
    // read, which is that of the file.
    RunFolder f;
    standardFiles(f);
    // What bash passes for <(...) is a pipe, which can be read only once. A digest taken by
    // opening the name again after the masses were read could not match that of the file.
    const Ran piped = emass(f, "correct chart.dat --reference <(cat masses.dat) --save k.corr");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(f.read("k.corr").find("table-digest " + emass::fileDigest(f / "masses.dat", "m") + "\n"),
              std::string::npos)
        << f.read("k.corr");
}

// What was questionable, decided one way for every command.
TEST(OutputPaths, QuestionableInputDecidedOneWay) {
    // Complete parameters whose third line begins with a positive 47.4783721388, the value that
    // the message of the depth case quotes.
    std::string userKr = "-15.5840566253 18.2358873547 0.7172977317 29.2875677746 1.4492263274\n"
                         "-5.5108149595 0.0086176512 -0.4729830754 0.7273623876\n"
                         "47.4783721388 1.3840356614 0.7842029057 26.3162915525 1 0\n";
    // The rows are those of resultText() and only the line ends differ, so the refusals can be due
    // to nothing but the carriage returns.
    std::string crlf;
    for (const std::string& line : emass::testing::linesOf(resultText())) crlf += line + "\r\n";
    runCases(
        {
            {"stats against a table with none of its nuclei", "stats EMASS.DAT --reference other.dat",
             emass::kExitReadError, "other.dat: has none of the computed nuclei of EMASS.DAT (--reference)"},
            {"stats against a peer with none of its nuclei", "stats EMASS.DAT --peer x=other.dat",
             emass::kExitReadError, "other.dat: has none of the computed nuclei of EMASS.DAT (--peer x)"},
            {"a mass number of 2^64 + 16", kOneNucleus.substr(0, kOneNucleus.find("t.dat")) + "huge.dat",
             emass::kExitReadError, "is no nucleus (A is at most 999)"},
            {"a negative error in a covariance file", "derive EMASS.DAT --covariance negative.cov --details d.txt",
             emass::kExitReadError, "the error of av is -"},
            {"a positive central depth", "run --set USER --ndim 2 --input-kr user.kr --Z 8:8 --A 16:16 --reference t.dat",
             emass::kExitReadError, "the central depth V0 = 47.4783721388 must be below 0"},
            {"derive on CR LF line ends", "derive crlf/EMASS.DAT", emass::kExitReadError,
             "crlf/EMASS.DAT: line 1 ends with a carriage return"},
            {"resume on CR LF line ends", kOneNucleus + "--output-dir crlf --resume", emass::kExitReadError,
             "crlf/EMASS.DAT: cannot be resumed: line 1 ends with a carriage return"},
            {"resume of other settings names the folder's file", kOneNucleus + "--output-dir r --resume --pes",
             emass::kExitReadError, "r/EMASS.SETTINGS: cannot be resumed"},
            {"resume with the same table under another name", kOneNucleus.substr(0, kOneNucleus.find("t.dat")) +
                                                                   "copy.dat --output-dir r --resume",
             0, "resuming: 1 of 1 nuclei kept"},
            {"resume with the same table through a pipe",
             kOneNucleus.substr(0, kOneNucleus.find("t.dat")) + "<(cat t.dat) --output-dir r --resume", 0,
             "resuming: 1 of 1 nuclei kept"},
            {"an escape character in a name", "derive $'bad\\033[31m.dat'", emass::kExitReadError,
             "bad\\x1b[31m.dat"},
        },
        [&](RunFolder& f) {
            f.write("EMASS.DAT", resultText());
            // A valid row, but for A = 208, Z = 82, while the results hold only Z = 8 with A from
            // 16 to 19.
            f.write("other.dat", "208 82 -21.749\n");
            // 18446744073709551632 is 2^64 + 16. Cut to 64 bits it becomes 16, and the row would
            // pass for a second one of 16O instead of being refused.
            f.write("huge.dat", "16 8 -4.737\n18446744073709551632 8 -4.737\n");
            f.write("user.kr", userKr);
            fs::create_directory(f / "crlf");
            f.write("crlf/EMASS.DAT", crlf);
            fs::copy_file(f / "t.dat", f / "copy.dat");
            const Ran cov = emass(f, "fit d.txt --reference t.dat --free av,as --at-start --output s.kr");
            EXPECT_EQ(cov.status, 0) << cov.err;
            std::string c = f.read("s.kr.cov");
            // The search includes the newline so that only a row beginning with `av` matches, and
            // the + 1 steps onto its first letter.
            const std::size_t row = c.find("\nav ") + 1;
            // From the inside out: the blank after the name, the start of the value, then the
            // blank after the value. A minus put behind that blank turns a row such as `av -15.6
            // 0.02` into `av -15.6 -0.02`.
            const std::size_t error = c.find(' ', c.find_first_not_of(' ', c.find(' ', row)));
            c.insert(error + 1, "-");
            f.write("negative.cov", c);
            // The finished run that the resume cases with --output-dir r start from. It was made
            // with t.dat, so --pes changes its settings, while copy.dat and the pipe bring the
            // same table contents under another name.
            const Ran r = emass(f, kOneNucleus + "--output-dir r");
            EXPECT_EQ(r.status, 0) << r.err;
        });
    // No control character of a name reaches the terminal or breaks a note
    // of derive --csv onto a line that is no comment.
    RunFolder f;
    standardFiles(f);
    // The file name holds a real newline. In the command below, bash turns the \n inside $'...'
    // into the same character.
    f.write("e\nf.dat", resultText());
    const Ran csv = emass(f, "derive $'e\\nf.dat' --csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find("e\\x0af.dat"), std::string::npos) << csv.out;
    const std::vector<std::string> lines = emass::testing::linesOf(csv.out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The cast matters because std::isdigit is undefined for a negative char other than EOF.
        EXPECT_TRUE(lines[i].empty() || lines[i][0] == '#' || std::isdigit(static_cast<unsigned char>(lines[i][0])))
            << lines[i];
    }
    const Ran esc = emass(f, "derive $'bad\\033[31m.dat'");
    // The table above checks that the escape is shown as \x1b; this checks that the raw character
    // is not printed as well.
    EXPECT_EQ(esc.err.find('\033'), std::string::npos) << esc.err;
}

}  // namespace

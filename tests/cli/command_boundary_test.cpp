// Every command through the real executable, class by class: the one
// option parser and status mapping, the one policy for files written, the
// limits and names of inputs, damaged data refused, runs that can always be
// resumed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "core/build_info.hpp"
#include "core/errors.hpp"
#include "runtime/run_lock.hpp"
#include "runtime/run_record.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::testing::RunFolder;

// The status stays -1 when the shell itself did not exit normally. A command killed by signal n
// inside the script comes back from bash as 128 + n, so a crash shows as a wrong status and not as
// -1.
struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs `emass ARGS` in `folder` with bash (ARGS may use redirections and
// process substitution); standard output to a file unless ARGS redirects it.
Ran emass(const RunFolder& folder, const std::string& args) {
    // The script and both captures get a folder of their own, so they never turn up among the
    // files of the folder the command works in, where tests check what was written.
    RunFolder scratch;
    const std::string s = scratch.path().string();
    // A redirection in ARGS is recognised by "> " with the space, as in "> /dev/full". Written
    // without the space it would be missed, and the later redirection to out.txt would win.
    const bool redirected = args.find("> ") != std::string::npos;
    // ARGS goes in unquoted, so bash parses its quotes, $'...' and <(...). Relative names resolve
    // in `folder` thanks to the cd, and input from /dev/null gives end of file at once, so a
    // command that reads standard input cannot hang the test.
    scratch.write("run.sh", "cd '" + folder.path().string() + "' && '" + EMASS_EXECUTABLE + "' " + args +
                                " < /dev/null " + (redirected ? "" : "> '" + s + "/out.txt' ") + "2> '" + s +
                                "/err.txt'\n");
    // system() hands the line to sh, which need not know $'...' or <(...), so bash is named
    // explicitly to run the script.
    const int raw = std::system(("bash '" + s + "/run.sh'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, scratch.read("out.txt"), scratch.read("err.txt")};
}

const std::string kTable = EMASS_MASS_TABLE_PATH;
// Ends with a space, because callers append further options directly. It is built from kTable, so
// it has to stay below it: globals of one source file are initialised in the order they are
// declared.
const std::string kOneNucleus = "run --set KR --Z 8:8 --A 16:16 --quiet --jobs 2 --reference '" + kTable + "' ";

// A details file of one nucleus, made once by a real run.
const std::string& detailsText() {
    // The static runs the lambda on the first call and keeps its text for the whole process. Tests
    // compare later runs with this text byte for byte, so they also require that equal runs write
    // equal details.
    static const std::string text = [] {
        RunFolder f;
        const Ran r = emass(f, kOneNucleus + "--details d.txt");
        // EXPECT and not ASSERT: ASSERT returns without a value, which a lambda returning a string
        // does not allow.
        EXPECT_EQ(r.status, 0) << r.err;
        return f.read("d.txt");
    }();
    return text;
}

struct Case {
    const char* what;
    std::string args;
    int status;
    std::string err;  // part of standard error ("" : nothing asked of it)
    std::string out;  // part of standard output
};

// Each case gets a fresh folder, filled by `prepare` before the command runs, so no case sees
// files left by another. The checks are EXPECTs, so a failing case does not stop the ones after
// it, and the trace names the case that failed.
void runCases(const std::vector<Case>& cases, const std::function<void(RunFolder&)>& prepare = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder f;
        if (prepare) prepare(f);
        const Ran r = emass(f, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty expected text is found at position 0, so the same check passes for cases that
        // ask nothing of this stream.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
}

TEST(CommandBoundary, OneParserAndOneStatusMapForEveryCommand) {
    const std::string version = std::string("emass ") + emass::programVersion() + " (commit " +
                                emass::programCommit() + ")\n";
    // Writes to /dev/full fail with "no space left", which is how the full-device cases reach the
    // write error. After "--" the word --json is a file name, so that case expects a read error
    // and not a usage error. In the last case substr(0, 4) takes just "run " from kOneNucleus, and
    // the rest is spelled the old way.
    runCases({
        {"the program's version", "--version", 0, "", version},
        {"a tool's version", "derive --version", 0, "", version},
        {"fit's version", "fit --version", 0, "", version},
        // Standard output checked for every command, fit included.
        {"fit's help onto a full device", "fit --help > /dev/full", emass::kExitWriteError,
         "emass: write error: standard output cannot be written", ""},
        {"levels onto a full device", "levels --A 16 --Z 8 --kind neutron > /dev/full", emass::kExitWriteError,
         "standard output cannot be written", ""},
        {"stats' version onto a full device", "stats --version > /dev/full", emass::kExitWriteError, "", ""},
        // One usage-error format: the tool, the message, the synopsis, --help.
        {"an unknown option", "stats x --bogus", emass::kExitUsage,
         "emass stats: unknown option \"--bogus\"\nusage: emass stats", ""},
        {"a repeated option under its old spelling", "levels --A 16 --a 16 --Z 8 --kind neutron", emass::kExitUsage,
         "--a is given twice (also as --A)", ""},
        {"a repeated option, = form", "derive x --json --reference=a --reference=b", emass::kExitUsage,
         "--reference is given twice", ""},
        {"a hexadecimal number", "levels --A 16 --Z 8 --kind neutron --beta2 0x1p-3", emass::kExitUsage,
         "--beta2 takes a decimal number, not \"0x1p-3\"", ""},
        {"inf is no number", "levels --A 16 --Z 8 --kind neutron --depth inf", emass::kExitUsage,
         "--depth takes a decimal number", ""},
        {"--opt=VALUE everywhere", "levels --A=16 --Z=8 --kind=neutron", 0, "", "shell correction"},
        {"-- ends the options", "derive -- --json", emass::kExitReadError, "--json", ""},
        {"a flag with a value", "run --set KR --Z 8:9 --pes=yes", emass::kExitUsage, "--pes takes no value", ""},
        {"the dialogue's options before a tool", "--jobs 2 run", emass::kExitUsage, "before a tool", ""},
        {"the dialogue's --jobs, one rule", "--jobs 0x2", emass::kExitUsage, "--jobs takes a whole number", ""},
        {"the old spellings", kOneNucleus.substr(0, 4) + "--set KR --z 8:8 --a 16:16 --quiet --mass-table '" +
                                  kTable + "' --output-dir out",
         0, "", ""},
    });
}

TEST(CommandBoundary, OneFilePolicyForEveryOutput) {
    const auto prepare = [](RunFolder& f) {
        f.write("d.txt", detailsText());
        f.write("EMASS.DAT", "earlier results\n");
        std::filesystem::create_directory(f / "sub");
        // This one row serves both as a mass table that the results would overwrite and as the
        // EMASS.DAT of an output folder, depending on the case.
        f.write("sub/EMASS.DAT", "16 8 -4.737\n");
    };
    const std::string fit = "fit d.txt --reference '" + kTable + "' ";
    runCases(
        {
            {"fit onto its own input, spelled otherwise", fit + "--output ./d.txt", emass::kExitWriteError,
             "--output is the same file as the details file (d.txt), which this command reads", ""},
            {"fit's two outputs one file", fit + "--output x --covariance sub/../x", emass::kExitWriteError,
             "--covariance is the same file as --output (x)", ""},
            {"fit onto a device", fit + "--output /dev/full", emass::kExitWriteError,
             "/dev/full: --output is a character device, not a regular file", ""},
            {"fit onto a folder", fit + "--output sub", emass::kExitWriteError, "sub: --output is a folder", ""},
            {"fit's covariance onto the table", fit + "--output x --covariance '" + kTable + "'",
             emass::kExitWriteError, "which this command reads", ""},
            {"details onto the run's own EMASS.DAT", kOneNucleus + "--output-dir sub --details sub/EMASS.DAT",
             emass::kExitWriteError, "the details file is the same file as EMASS.DAT", ""},
            {"details onto the mass table", kOneNucleus + "--details '" + kTable + "'", emass::kExitWriteError,
             "the details file is the same file as the mass table", ""},
            {"the mass table onto the results",
             "run --set KR --Z 8:8 --A 16:16 --reference sub/EMASS.DAT --output-dir ./sub/",
             emass::kExitWriteError, "EMASS.DAT is the same file as the mass table", ""},
            {"details onto a FIFO", kOneNucleus + "--details fifo", emass::kExitWriteError, "is a FIFO", ""},
        },
        [&](RunFolder& f) {
            // Adds a FIFO to the common files. Opening a FIFO for writing blocks while nobody
            // reads it, so a command that opened it before checking its type would hang here
            // instead of being refused.
            prepare(f);
            ::mkfifo((f / "fifo").c_str(), 0644);
        });
    // Nothing of a refused command is left changed: the inputs, the device.
    RunFolder f;
    // The commands below share this folder, so their order matters: the refused ones come first
    // and their inputs are checked before the successful run adds its files.
    prepare(f);
    EXPECT_EQ(emass(f, fit + "--output ./d.txt").status, emass::kExitWriteError);
    EXPECT_EQ(f.read("d.txt"), detailsText());
    // Looks back at the case above that sent fit's output to /dev/full: a result renamed into
    // place would have left a regular file there.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    // Without --output-dir the results go to the folder itself, so the details would land on the
    // run's own EMASS.DAT. The earlier results must survive, and the absent EMASS.SETTINGS shows
    // that the run was refused before it recorded anything.
    EXPECT_EQ(emass(f, kOneNucleus + "--details EMASS.DAT").status, emass::kExitWriteError);
    EXPECT_EQ(f.read("EMASS.DAT"), "earlier results\n");
    EXPECT_FALSE(f.exists("EMASS.SETTINGS"));
    // Missing output folders are made, for the results and the details.
    const Ran made = emass(f, kOneNucleus + "--output-dir new/run --details new/details/d.txt");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(f.exists("new/run/EMASS.DAT"));
    // Same bytes as the run that wrote straight into its folder, so the details must not depend on
    // where they are written.
    EXPECT_EQ(f.read("new/details/d.txt"), detailsText());
}

TEST(CommandBoundary, InputsReadWithLimitsAndNamedInFull) {
    runCases(
        {
            {"details on /dev/zero", "fit /dev/zero --reference '" + kTable + "' --output x", emass::kExitReadError,
             "/dev/zero: is larger than 256 MiB", ""},
            {"a covariance on /dev/zero", "derive EMASS.DAT --covariance /dev/zero --details d.txt",
             emass::kExitReadError, "", ""},
            {"two peer.dat told apart", "stats EMASS.DAT --peer a=one/peer.dat --peer b=two/peer.dat",
             emass::kExitReadError, "two/peer.dat", ""},
        },
        [](RunFolder& f) {
            // A real run supplies the EMASS.DAT that the derive and stats cases name.
            const Ran r = emass(f, kOneNucleus);
            EXPECT_EQ(r.status, 0) << r.err;
            f.write("d.txt", detailsText());
            std::filesystem::create_directories(f / "one");
            std::filesystem::create_directories(f / "two");
            std::filesystem::copy_file(kTable, f / "one/peer.dat");
            // The x is no mass, so this table is refused while one/peer.dat is a good one. Both
            // have the same file name, so the message has to give the folder to tell them apart.
            f.write("two/peer.dat", "16 8 x\n");
        });
    // A name with a line end stays one line of EMASS.SETTINGS, and the run
    // resumes.
    RunFolder f;
    // The C++ string holds a real line end. In the command below, \\n reaches bash as \n inside
    // $'...', which turns it into the same byte.
    std::filesystem::copy_file(kTable, f / "mass\ntable.dat");
    const std::string run = "run --set KR --Z 8:8 --A 16:16 --quiet --reference $'mass\\ntable.dat' ";
    ASSERT_EQ(emass(f, run).status, 0);
    // The line end is expected as the four characters \x0a; written raw it would split the entry
    // into two lines.
    EXPECT_NE(f.read("EMASS.SETTINGS").find("mass table = mass\\x0atable.dat\n"), std::string::npos);
    const Ran resumed = emass(f, run + "--resume");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
}

TEST(CommandBoundary, DamagedDataRefused) {
    // Changes the first match in a copy and leaves the shared details text alone. If `from` is
    // absent, replace() throws out_of_range, so a changed header format fails the test instead of
    // passing undamaged data.
    const auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    struct Damage {
        const char* what;
        std::string details;
        std::string says;
    };
    // In the second case the space after R0 is kept and a minus is put before the number, so "# R0
    // 1.38..." becomes "# R0 -1.38...", the value the message must quote.
    const std::vector<Damage> cases = {
        {"IMIRR 5 in the header", replaced(detailsText(), "# IMIRR 0", "# IMIRR 5"), "IMIRR = 5 is not 0"},
        {"R0 below 0 in the header", replaced(detailsText(), "# R0 ", "# R0 -"), "R0 = -1.38"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder f;
        f.write("d.txt", c.details);
        const Ran r = emass(f, "fit d.txt --reference '" + kTable + "' --output x");
        EXPECT_EQ(r.status, emass::kExitReadError) << r.err;
        EXPECT_NE(r.err.find("d.txt: line "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(f.exists("x"));
    }
}

TEST(CommandBoundary, RunsCanAlwaysBeResumed) {
    // One details file for two runs of different folders: the second waits
    // for nothing and is refused, the first one's rows stay.
    {
        RunFolder f;
        // The test process holds the lock itself, in place of a first run. It needs a name: a
        // temporary would be gone before the command starts. The command writes its results to b,
        // so shared.txt is all the two have in common.
        const emass::RunLock held = emass::RunLock::ofFile(f / "shared.txt");
        const Ran r = emass(f, kOneNucleus + "--output-dir b --details shared.txt");
        EXPECT_EQ(r.status, emass::kExitLocked) << r.err;
        EXPECT_NE(r.err.find("another run is writing the file"), std::string::npos) << r.err;
    }
    // Stopped while the details header was written (a full disk): resumed.
    {
        RunFolder f;
        // Cuts the header just before the NDIM line, so it ends after a complete line but lacks
        // the remaining fields and all rows. The resumed file must equal the full text, so the
        // kept part may be neither doubled nor lost.
        const std::string header = detailsText().substr(0, detailsText().find("# NDIM"));
        f.write("d.txt", header);
        const Ran r = emass(f, kOneNucleus + "--details d.txt --resume");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.read("d.txt"), detailsText());
    }
    // A mass table through a pipe: read once, the digest of what was read.
    {
        RunFolder f;
        // bash passes the pipe as a path. Its bytes can be read just once, so a second pass for
        // the digest would find nothing; the expected digest is taken from the table file itself.
        const Ran r = emass(f, "run --set KR --Z 8:8 --A 16:16 --quiet --reference <(cat '" + kTable + "')");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(f.read("EMASS.SETTINGS").find("mass table SHA-256 = " + emass::fileDigest(kTable, "t") + "\n"),
                  std::string::npos);
    }
    // An output folder of the old build (version 1.0.0, no commit line) is
    // continued by this one.
    {
        RunFolder f;
        ASSERT_EQ(emass(f, kOneNucleus + "--details d.txt").status, 0);
        std::string settings = f.read("EMASS.SETTINGS");
        const std::string commit = std::string("commit = ") + emass::programCommit() + "\n";
        // Takes the commit line out of the settings, its line end included, so no empty line
        // remains.
        settings.replace(settings.find(commit), commit.size(), "");
        f.write("EMASS.SETTINGS", settings);
        std::string details = f.read("d.txt");
        // Two erasures remove everything from the version line through the commit line. The first
        // count is the distance between them, so version has to stand before commit. That erasure
        // moves the commit line, so it is searched for again, and the + 1 takes its line end too.
        const std::size_t v = details.find("# version ");
        details.erase(v, details.find("# commit") - v);
        details.erase(details.find("# commit"), details.find('\n', details.find("# commit")) + 1 - details.find("# commit"));
        f.write("d.txt", details);
        const Ran r = emass(f, kOneNucleus + "--details d.txt --resume");
        EXPECT_EQ(r.status, 0) << r.err;
        // The run was already complete, so resuming must leave the file as it was, without putting
        // the removed lines back.
        EXPECT_EQ(f.read("d.txt"), details);
    }
}

}  // namespace

// `emass run --details`: the parts of every nucleus's energy at its
// equilibrium shape, which give the run's energy again exactly, written
// beside unchanged result files, and continued by --resume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/run_command.hpp"
#include "core/errors.hpp"
#include "energy/total_energy.hpp"
#include "fit/details_file.hpp"
#include "program/parameter_sets.hpp"
#include "support/run_folder.hpp"
#include "support/run_support.hpp"

namespace emass {
namespace {

using testing::RunFolder;

// The Eth column of the rows of EMASS.DAT (the eighth-from-last field is
// Eexp; Eth stands third from the end).
std::vector<double> printedEnergies(const std::string& emassDat) {
    // Only lines after the second rule of "=====" count as rows, so the headings between the two
    // rules never reach the number parser.
    std::vector<double> out;
    bool rows = false;
    int rules = 0;
    for (const std::string& line : testing::linesOf(emassDat)) {
        // The counter goes up only on lines that hold a rule, because && skips the increment
        // otherwise; the second such line switches the rows on and is itself skipped.
        if (line.find("=====") != std::string::npos && ++rules == 2) {
            rows = true;
            continue;
        }
        if (!rows || line.empty()) continue;
        std::vector<double> v;
        // strtod hands back its end position through a char**, which is why the const is cast
        // away; the line's text is only read.
        char* p = const_cast<char*>(line.c_str());
        // Each pass reads one number and moves p to where it ended. When nothing more converts,
        // strtod leaves end equal to p, which stops the loop at the end of the line or at the
        // first field that is not a number.
        for (char* end = p;; p = end) {
            const double x = std::strtod(p, &end);
            if (end == p) break;
            v.push_back(x);
        }
        // Counting from the end keeps this independent of how many columns stand in front: with 12
        // numbers it takes index 9. A row with fewer than three numbers makes at() throw rather
        // than give a wrong energy.
        out.push_back(v.at(v.size() - 3));
    }
    return out;
}

// Runs each case twice per job count, without and with --details, and compares the two runs. Then
// it feeds every details row back through energyFromParts with the case's own parameters, so the
// file must hold all that the energy depends on.
TEST(RunDetails, EveryRowGivesTheRunsEnergyAgainAndTheResultFilesStayAsTheyAre) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        ModelParameters params;
    };
    const std::vector<Case> cases = {
        {"KR over the table's Z 8 and 9", {"--set", "KR", "--z", "-8:9"}, krParameterSet().params},
        {"KR* with mirror sums", {"--set", "KR*", "--z", "20:20", "--a", "40:46"}, krStarParameterSet().params},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + jobs);
            RunFolder plain, withDetails;
            // Both runs get the same arguments and job count, each in its own folder; --details is
            // the only option that differs, so any difference in the results comes from it.
            std::vector<std::string> args = testing::runArgs(plain, c.answers);
            args.insert(args.end(), {"--jobs", jobs});
            const testing::CommandOutcome a = testing::runCommand(args, testing::cheapMethods());
            args = testing::runArgs(withDetails, c.answers);
            args.insert(args.end(), {"--jobs", jobs, "--details", (withDetails / "run.details").string()});
            const testing::CommandOutcome b = testing::runCommand(args, testing::cheapMethods());
            ASSERT_EQ(a.status, 0) << a.errors;
            ASSERT_EQ(b.status, 0) << b.errors;
            EXPECT_EQ(a.console, b.console);
            EXPECT_EQ(plain.read("EMASS.DAT"), withDetails.read("EMASS.DAT"));

            const fit::DetailsTable t = fit::parseDetails(withDetails.read("run.details"), "run.details");
            EXPECT_EQ(t.params.csym, c.params.csym);
            EXPECT_EQ(t.params.IMIRR, c.params.IMIRR);
            const std::vector<double> printed = printedEnergies(plain.read("EMASS.DAT"));
            // Rows are paired by index below, so the counts must agree first; the next check keeps
            // the loop from passing on an almost empty table.
            ASSERT_EQ(t.rows.size(), printed.size());
            ASSERT_GT(t.rows.size(), 2u);
            bool mirror = false;
            for (std::size_t i = 0; i < t.rows.size(); ++i) {
                const fit::NucleusDetails& d = t.rows[i];
                const EnergyEvaluation e =
                    energyFromParts(c.params, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M);
                // These comparisons are exact, not approximate: the parts must be written with
                // enough digits to be read back as the very same doubles.
                EXPECT_EQ(e.energy, d.Eth);
                EXPECT_EQ(e.ELD, d.ELD);
                EXPECT_EQ(e.stiffness, d.deformation);
                EXPECT_EQ(e.Esh, d.Esh);
                // The result table is rounded, so here half a unit of the fourth decimal is
                // allowed.
                EXPECT_NEAR(d.Eth, printed[i], 0.5e-4);
                mirror = mirror || d.M != 0.0;
            }
            // This works both ways: with IMIRR 1 at least one row must have a nonzero M, and
            // otherwise every M must be zero.
            EXPECT_EQ(mirror, c.params.IMIRR == 1);
        }
    }
}

// Makes one uninterrupted run as the reference, then rebuilds the files of a stopped run by
// cutting lines off its output. A resumed run must end with the same text as the reference, or be
// refused.
TEST(RunDetails, ResumeKeepsTheRowsOfTheKeptNuclei) {
    const std::vector<std::string> answers = {"--set", "KR*", "--z", "-8:9", "--quiet"};
    RunFolder whole;
    const std::string wholeDetails = (whole / "d.txt").string();
    std::vector<std::string> args = testing::runArgs(whole, answers);
    args.insert(args.end(), {"--details", wholeDetails});
    ASSERT_EQ(testing::runCommand(args, testing::cheapMethods()).status, 0);
    const std::string emass = whole.read("EMASS.DAT"), details = whole.read("d.txt");

    // The text without its last n lines.
    const auto cut = [](const std::string& text, int n) {
        // Each step back finds one line break earlier, the first being the one that ends the text,
        // hence n + 1 steps. For "a\nb\nc\n" and n = 1 the breaks found are at 5 and 3, and
        // "a\nb\n" is left. The text must end in a line break and have at least n lines.
        std::size_t end = text.size();
        for (int k = 0; k <= n; ++k) end = text.rfind('\n', end - 1);
        return text.substr(0, end + 1);
    };
    struct Case {
        const char* name;
        std::string emass, details;
        // Kept apart from the details text, so that a missing file and an empty one are different
        // cases.
        bool detailsExist;
        int status;
        const char* message;
    };
    // Details may run ahead of the result table but not lag behind it. In the first case they have
    // one whole row more and an unfinished line, both of which the resumed run must replace; in
    // the fourth they are two rows short, so kept nuclei would have no parts.
    const std::vector<Case> cases = {
        {"a details row ahead and a cut one", cut(emass, 3), cut(details, 2) + "19 9 0.01", true, 0, ""},
        {"the details in step", cut(emass, 2), cut(details, 2), true, 0, ""},
        {"nothing kept", "", "", false, 0, ""},
        {"details behind the result table", cut(emass, 1), cut(details, 3), true, kExitReadError,
         "d.txt: holds the rows of"},
        {"no details beside kept rows", cut(emass, 1), "", false, kExitReadError,
         "d.txt: does not exist, and EMASS.DAT holds"},
        {"details of another set", cut(emass, 1), fit::detailsHeader("KR", 2, krParameterSet().params), true,
         kExitReadError, "was written for another run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFolder dir;
        // An empty text means that no result table is written, so --resume starts with nothing to
        // keep.
        if (!c.emass.empty()) dir.write("EMASS.DAT", c.emass);
        if (c.detailsExist) dir.write("d.txt", c.details);
        args = testing::runArgs(dir, answers);
        args.insert(args.end(), {"--details", (dir / "d.txt").string(), "--resume"});
        const testing::CommandOutcome r = testing::runCommand(args, testing::cheapMethods());
        EXPECT_EQ(r.status, c.status) << r.errors;
        if (c.status == 0) {
            // Comparing whole files also catches rows that were repeated, left out or put in
            // another order at the point of resuming.
            EXPECT_EQ(dir.read("EMASS.DAT"), emass);
            EXPECT_EQ(dir.read("d.txt"), details);
        } else {
            EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
            // A refused run makes no details file.
            EXPECT_EQ(dir.exists("d.txt"), c.detailsExist);
        }
    }
}

// The batch run's details serve as the one reference for both job counts, so the file may depend
// neither on the way the run was started nor on the number of jobs.
TEST(RunDetails, TheDialogueWritesTheDetailsOfEmassRun) {
    // KR* over Z 20 (the dialogue asks for the mass numbers), one and two jobs.
    RunFolder batch;
    std::vector<std::string> args = testing::runArgs(batch, {"--set", "KR*", "--z", "20:20", "--a", "40:44"});
    args.insert(args.end(), {"--details", (batch / "d.txt").string()});
    ASSERT_EQ(testing::runCommand(args, testing::cheapMethods()).status, 0);
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        RunFolder plain, withDetails;
        for (const RunFolder* f : {&plain, &withDetails}) {
            // The dialogue is given a folder and no path to the mass table, so the table is copied
            // in under a fixed name.
            std::filesystem::copy_file(EMASS_MASS_TABLE_PATH, *f / "AME2003.dat");
        }
        // The last two lines are the Z range and the mass range, matching --z 20:20 and --a 40:44
        // of the batch run; the files can agree only if both cover the same nuclei.
        const std::string answers = "1\n0\n20 20\n40 44\n";
        const testing::CommandOutcome a = testing::runDialogueIn(plain, answers, testing::cheapMethods());
        std::istringstream in(answers);
        std::ostringstream console, errors;
        const int status = runWithExitStatus(
            [&] {
                // Called directly in order to pass the job count and the details path;
                // runWithExitStatus turns the outcome into a status like that of a command.
                runProgram(in, console, withDetails.path(), testing::cheapMethods(), jobs, errors,
                           (withDetails / "d.txt").string());
            },
            console, errors);
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(status, 0) << errors.str();
        EXPECT_EQ(console.str(), a.console);
        EXPECT_EQ(withDetails.read("EMASS.DAT"), plain.read("EMASS.DAT"));
        EXPECT_EQ(withDetails.read("d.txt"), batch.read("d.txt"));
    }
}

// The dialogue touches the details file only once every answer is read, as
// it touches EMASS.DAT; one it cannot write is refused before the first
// prompt.
TEST(RunDetails, TheDialogueTouchesTheDetailsFileOnlyOnceEveryAnswerIsRead) {
    struct Case {
        const char* name;
        std::string answers;
        const char* detailsPath;  // in the run's folder
        int status;
        const char* details;      // the details file afterwards (nullptr: none)
        const char* message;
    };
    // In the first two cases a bad answer comes before the reading is complete, so the earlier
    // text survives. In the third the single answer 3 completes it, and the file is left empty
    // although no nucleus was computed. In the last, d.txt is a file and cannot serve as a folder.
    const std::vector<Case> cases = {
        {"a refused answer", "-1\n", "d.txt", kExitReadError, "earlier details\n", "KEY = -1"},
        {"a refused range", "0\n0\n8 8\n5 20\n", "d.txt", kExitReadError, "earlier details\n", "Amin"},
        {"the first answer ends the run", "3\n", "d.txt", 0, "", ""},
        {"a folder under a file", "0\n0\n8 8\n16 16\n", "d.txt/d.txt", kExitWriteError, nullptr,
         "d.txt: is not a folder (the folder of the details file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFolder folder;
        std::filesystem::copy_file(EMASS_MASS_TABLE_PATH, folder / "AME2003.dat");
        // Text from before the run shows whether the file was touched: it is either still there or
        // gone.
        folder.write("d.txt", "earlier details\n");
        std::istringstream in(c.answers);
        std::ostringstream console, errors;
        const std::string path = (folder / c.detailsPath).string();
        const int status = runWithExitStatus(
            [&] { runProgram(in, console, folder.path(), testing::cheapMethods(), 1, errors, path); }, console,
            errors);
        EXPECT_EQ(status, c.status) << errors.str();
        // An empty message is found in any text, so for the successful case this check asks
        // nothing.
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
        // This tests the pointer, not the text: the empty string of the third case still takes
        // this branch and demands an existing, empty file.
        if (c.details) {
            EXPECT_EQ(folder.read(c.detailsPath), c.details);
        } else {
            EXPECT_FALSE(folder.exists(c.detailsPath));
            EXPECT_EQ(console.str(), "");  // refused before the first prompt
            EXPECT_FALSE(folder.exists("EMASS.DAT"));
        }
    }
}

}  // namespace
}  // namespace emass

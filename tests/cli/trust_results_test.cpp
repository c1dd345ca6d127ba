// Resuming continues only the very same calculation, and a value too large
// for its printed field is named on standard error, in the dialogue (one and
// two threads) and in `emass run`, with the cheap energy of run_support.hpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/dialogue_run.hpp"
#include "runtime/exit_status.hpp"
#include "cli/run_command.hpp"
#include "core/errors.hpp"
#include "support/run_support.hpp"

namespace {

using emass::testing::cheapMethods;
using emass::testing::CommandOutcome;
using emass::testing::RunFolder;
using emass::testing::runCommand;

// INPUT.KR with the values of KR and the given ZCOUL.
std::string userKr(const std::string& zcoul) {
    return "-15.5840566253 18.2358873547 0.7172977317 29.2875677746 1.4492263274 -5.5108149595 0.0086176512\n"
           "-0.4729830754 0.7273623876\n-47.4783721388 1.3840356614 0.7842029057 26.3162915525 " +
           zcoul + " 0\n";
}

const char* const kTable = "16 8 -4.737\n17 8 -0.809\n18 8 -0.783\n19 8 3.333\n";

CommandOutcome dialogue(const RunFolder& folder, const std::string& answers, int jobs = 1) {
    std::istringstream in(answers);
    std::ostringstream console, errors;
    const int status = emass::runWithExitStatus(
        [&] { emass::runProgram(in, console, folder.path(), cheapMethods(), jobs, errors); }, console, errors);
    return {status, console.str(), errors.str()};
}

std::vector<std::string> args(const RunFolder& folder, std::vector<std::string> a) {
    a.insert(a.end(), {"--mass-table", (folder / "AME2003.dat").string(), "--output-dir", folder.path().string(),
                       "--input-kr", (folder / "INPUT.KR").string(), "--jobs", "1"});
    return a;
}

TEST(TrustResume, OnlyTheVerySameCalculationIsContinued) {
    const std::vector<std::string> user = {"--set", "USER", "--ndim", "2", "--z", "8:8", "--a", "16:19"};
    struct Case {
        const char* what;
        std::string zcoul;        // of the resumed run
        std::string tableChange;  // appended to the table of the resumed run
        bool removeSettings;      // a folder of an older version
        std::string emassDatEdit;  // replaces the first line of EMASS.DAT (with the settings removed)
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"the same settings", "1.0", "", false, "", 0, "emass run: resuming: 2 of 4 nuclei kept from EMASS.DAT"},
        // Both print as 1 in the header.
        {"ZCOUL 1.9 for 1.0", "1.9", "", false, "", emass::kExitReadError,
         "EMASS.SETTINGS: cannot be resumed: the results were computed with ZCOUL = \"1\" where this run has "
         "ZCOUL = \"1.8999999999999999\""},
        // A record the run never looks up: the rows agree, the table does not.
        {"another table of the same name", "1.0", "50 20 -1.0\n", false, "", emass::kExitReadError,
         "the results were computed with mass table SHA-256 = "},
        // An older folder: the header check of before, and a warning.
        {"no settings file, ZCOUL 1.9", "1.9", "", true, "", 0,
         "warning: " },
        {"no settings file, a header with CR LF", "1.0", "", true, " USER\r", emass::kExitReadError,
         "EMASS.DAT: cannot be resumed: line 1 ends with a carriage return"},
    };
    for (const Case& c : cases) {
        RunFolder folder;
        folder.write("AME2003.dat", kTable);
        folder.write("INPUT.KR", userKr("1.0"));
        // A run stopped after its second row.
        ASSERT_EQ(runCommand(args(folder, user), cheapMethods()).status, 0) << c.what;
        const std::string whole = folder.read("EMASS.DAT");
        std::vector<std::string> lines = emass::testing::linesOf(whole);
        std::string stopped;
        for (std::size_t i = 0; i + 2 < lines.size(); ++i) stopped += lines[i] + "\n";
        if (!c.emassDatEdit.empty()) stopped.replace(0, stopped.find('\n'), c.emassDatEdit);
        folder.write("EMASS.DAT", stopped);
        if (c.removeSettings) std::filesystem::remove(folder / "EMASS.SETTINGS");
        folder.write("INPUT.KR", userKr(c.zcoul));
        folder.write("AME2003.dat", std::string(kTable) + c.tableChange);

        std::vector<std::string> resume = args(folder, user);
        resume.push_back("--resume");
        const CommandOutcome o = runCommand(resume, cheapMethods());
        EXPECT_EQ(o.status, c.status) << c.what << ": " << o.errors;
        EXPECT_NE(o.errors.find(c.says), std::string::npos) << c.what << ": " << o.errors;
        EXPECT_EQ(o.errors.find('\r'), std::string::npos) << c.what;
        if (c.status == 0 && !c.removeSettings) {
            EXPECT_EQ(folder.read("EMASS.DAT"), whole) << c.what;
        }
        if (c.status != 0) {
            EXPECT_EQ(folder.read("EMASS.DAT"), stopped) << c.what << ": left as it was";
            EXPECT_NE(o.errors.find("run without --resume to start afresh"), std::string::npos) << c.what;
        }
    }
}

// The dialogue and `emass run` keep the same settings file, so a folder of
// the dialogue is resumed by `emass run` with the same answers.
TEST(TrustResume, TheDialoguesFolderResumesWithTheSameAnswers) {
    RunFolder folder;
    folder.write("AME2003.dat", kTable);
    ASSERT_EQ(dialogue(folder, "0\n0\n8 8\n16 19\n").status, 0);
    const std::string settings = folder.read("EMASS.SETTINGS");
    std::vector<std::string> resume = args(folder, {"--set", "KR", "--z", "8:8", "--a", "16:19", "--resume"});
    resume.erase(std::find(resume.begin(), resume.end(), "--input-kr"), std::find(resume.begin(), resume.end(), "--input-kr") + 2);
    const CommandOutcome o = runCommand(resume, cheapMethods());
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(o.errors, "emass run: resuming: 4 of 4 nuclei kept from EMASS.DAT\n");
    EXPECT_EQ(folder.read("EMASS.SETTINGS"), settings);
    // KEY above 2 empties EMASS.DAT: the settings of its results go too.
    ASSERT_EQ(dialogue(folder, "3\n").status, 0);
    EXPECT_EQ(folder.read("EMASS.DAT"), "");
    EXPECT_FALSE(folder.exists("EMASS.SETTINGS"));
}

TEST(TrustOverflow, FieldsOfAsterisksAreNamed) {
    // A mass excess of 1e30 for 17O, a ZCOUL beyond the six columns of the header.
    const std::string table = "16 8 -4.737\n17 8 1e30\n";
    struct Case {
        const char* what;
        bool runCommandLine;
        int jobs;
    };
    const std::vector<Case> cases = {{"the dialogue", false, 1}, {"the dialogue in two threads", false, 2},
                                     {"emass run", true, 1}};
    for (const Case& c : cases) {
        RunFolder folder;
        folder.write("AME2003.dat", table);
        folder.write("INPUT.KR", userKr("1e7"));
        const CommandOutcome o =
            c.runCommandLine
                ? runCommand(args(folder, {"--set", "USER", "--ndim", "1", "--pes", "--z", "8:8", "--a", "16:17"}),
                             cheapMethods())
                : dialogue(folder, "2\n1\n1\n8 8\n16 17\n", c.jobs);
        EXPECT_EQ(o.status, 0) << c.what << ": " << o.errors;
        const std::string stars = " does not fit its ";
        for (const std::string note : {
                 "emass: EMASS.DAT: the parameter line of the header: ZCOUL does not fit its 6 columns",
                 "emass: EMASS.DAT: the row of A = 17, Z = 8: Eexp does not fit its 12 columns",
                 "emass: EMASS.DAT: the row of A = 17, Z = 8: Mexp does not fit its 12 columns",
                 "emass: the console summary of A = 17, Z = 8: Eexp does not fit its 12 columns",
             }) {
            EXPECT_NE(o.errors.find(note), std::string::npos) << c.what << ": " << note << "\n" << o.errors;
        }
        // The asterisks stay in the file, as the format writes them.
        EXPECT_NE(folder.read("EMASS.DAT").find("************"), std::string::npos) << c.what;
        EXPECT_EQ(o.errors.find("A = 16, Z = 8: Eexp"), std::string::npos) << c.what << ": " << o.errors;
    }
}

}  // namespace

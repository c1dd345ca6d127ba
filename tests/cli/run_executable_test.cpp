// `emass run` through the real executable: one light nucleus with the real
// physics against the dialogue, usage errors and their exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "support/run_support.hpp"

namespace {

using emass::testing::RunFolder;
using emass::testing::withoutPrompts;

struct Outcome {
    int status;
    std::string out, err;
};

// Runs `emass <arguments>` in `folder` (arguments are shell words, quoted by
// the caller), with `answers` on standard input.
Outcome runEmass(const RunFolder& folder, const std::string& arguments, const std::string& answers = "") {
    folder.write("answers.txt", answers);
    const std::string command = "cd '" + folder.path().string() + "' && '" + EMASS_EXECUTABLE + "' " + arguments +
                                " < answers.txt > stdout.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.read("stdout.txt"), folder.read("stderr.txt")};
}

TEST(RunExecutable, OneRealNucleusAsTheDialogueComputesIt) {
    RunFolder folder;
    folder.linkStandardMassTable();
    const Outcome d = runEmass(folder, "", "0\n0\n8 8\n16 16\n");
    ASSERT_EQ(d.status, 0) << d.err;
    const std::string dialogueFile = folder.read("EMASS.DAT");
    // An output folder whose name starts with '-' and holds blanks and a quote:
    // used as given.
    std::filesystem::create_directory(folder / "-out dir \"1\"");
    const Outcome r = runEmass(folder,
                               "run --set KR --z 8:8 --a 16:16 --mass-table AME2003.dat "
                               "--output-dir '-out dir \"1\"'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line: standard error is a file
    EXPECT_EQ(r.out, withoutPrompts(d.out));
    EXPECT_EQ(folder.read("-out dir \"1\"/EMASS.DAT"), dialogueFile);
    EXPECT_EQ(emass::testing::linesOf(dialogueFile).size(), 11u);
}

// A run of four nuclei on one thread ended by SIGTERM once its second row is
// written, then resumed: the file of an uninterrupted run, only the nuclei
// without a row computed again. With one thread the rows come about half a
// second apart, so the signal lands before the last row; on a loaded machine
// it may land after the third, which the test allows.
TEST(RunExecutable, KilledAfterTheSecondRowAndResumed) {
    RunFolder whole, killed;
    const std::string table = EMASS_MASS_TABLE_PATH;
    const std::string run = "run --set KR --z 8:8 --a 16:19 --jobs 1 --quiet --mass-table '" + table + "' --output-dir ";
    ASSERT_EQ(runEmass(whole, run + ".").status, 0);

    std::vector<std::string> args = {EMASS_EXECUTABLE, "run",    "--set",        "KR",  "--z",
                                     "8:8",            "--a",    "16:19",        "--jobs",  "1",
                                     "--quiet",        "--mass-table", table,     "--output-dir",
                                     killed.path().string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const std::size_t header = 10;
    for (int i = 0; i < 12000 && emass::testing::linesOf(killed.read("EMASS.DAT")).size() < header + 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    int raw = 0;
    waitpid(pid, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
    const std::size_t kept = emass::testing::linesOf(killed.read("EMASS.DAT")).size() - header;
    ASSERT_GE(kept, 2u);
    ASSERT_LE(kept, 3u);

    const Outcome resumed = runEmass(killed, run + ". --resume");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "emass run: resuming: " + std::to_string(kept) + " of 4 nuclei kept from EMASS.DAT\n");
    EXPECT_EQ(killed.read("EMASS.DAT"), whole.read("EMASS.DAT"));
    // Three summary lines for each nucleus computed again.
    EXPECT_EQ(emass::testing::linesOf(resumed.out).size(), 3 * (4 - kept));
}

TEST(RunExecutable, UsageErrorsAndHelp) {
    RunFolder folder;
    const Outcome bad = runEmass(folder, "run --set KR --z 8:8 --a 16:16 --jobs -2");
    EXPECT_EQ(bad.status, emass::kExitUsage);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("--jobs takes a whole number"), std::string::npos) << bad.err;
    EXPECT_FALSE(folder.exists("EMASS.DAT"));
    const Outcome help = runEmass(folder, "run --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: emass run"), std::string::npos);
}

}  // namespace

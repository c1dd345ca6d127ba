// A run ended by a signal: EMASS.DAT (and the details file) holds exactly
// the whole rows of the nuclei finished, and the exit status is 128 + the
// signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/signals.hpp"
#include "support/robustness_run.hpp"

namespace {

using emass::testing::linesOf;
using emass::testing::resultRows;
using emass::testing::RunFolder;

// Starts emass on one thread in `folder` with answers.txt on standard input,
// with `--details details.txt` when `details`. One thread, so that the rows
// come one nucleus apart and a signal after the first lands before the last.
pid_t startEmass(const RunFolder& folder, bool details) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.path().c_str()) != 0) _exit(101);
        const int in = open("answers.txt", O_RDONLY);
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(102);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (details) {
            execl(EMASS_EXECUTABLE, EMASS_EXECUTABLE, "--jobs", "1", "--details", "details.txt",
                  static_cast<char*>(nullptr));
        } else {
            execl(EMASS_EXECUTABLE, EMASS_EXECUTABLE, "--jobs", "1", static_cast<char*>(nullptr));
        }
        _exit(103);
    }
    return pid;
}

TEST(RobustnessSignal, SignalledRunKeepsExactlyTheWholeRows) {
    const struct {
        int signalNumber;
        bool details;
    } cases[] = {{SIGTERM, true}, {SIGINT, false}};
    for (const auto [signalNumber, details] : cases) {
        RunFolder folder;
        folder.linkStandardMassTable();
        folder.write("answers.txt", "0\n0\n8 8\n16 19\n");  // four oxygen isotopes, real physics
        const pid_t pid = startEmass(folder, details);
        ASSERT_GT(pid, 0);

        // Signal as soon as the first row is in the file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        int status = 0;
        bool exited = false;
        while (resultRows(folder.read("EMASS.DAT")).empty()) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!exited) {
            kill(pid, signalNumber);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        ASSERT_FALSE(exited) << "the run ended before it was signalled: " << folder.read("stderr.txt");
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signalNumber;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);

        const std::string table = folder.read("EMASS.DAT");
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(table.back(), '\n') << "a partial line at the end:\n" << table;
        const std::vector<std::string> rows = resultRows(table);
        ASSERT_GE(rows.size(), 1u);
        ASSERT_LT(rows.size(), 4u) << "the run finished before the signal";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].size(), 1u + 12 + 7 * 12) << rows[i];
            EXPECT_EQ(rows[i].substr(0, 13), "     " + std::to_string(16 + i) + "     8");
        }
        EXPECT_EQ(linesOf(table).size(), 10 + rows.size()) << "header and whole rows only:\n" << table;
        if (!details) continue;
        // The details hold the rows of the same nuclei, whole, and perhaps
        // the row of the next one (written just before its row of the table).
        const std::string text = folder.read("details.txt");
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << "a partial line at the end:\n" << text;
        std::vector<std::string> detailRows;
        for (const std::string& line : linesOf(text)) {
            if (!line.empty() && line[0] != '#' && line.rfind("A Z ", 0) != 0) detailRows.push_back(line);
        }
        ASSERT_GE(detailRows.size(), rows.size());
        ASSERT_LE(detailRows.size(), rows.size() + 1);
        for (std::size_t i = 0; i < detailRows.size(); ++i) {
            EXPECT_EQ(detailRows[i].substr(0, 5), std::to_string(16 + i) + " 8 ") << detailRows[i];
        }
    }
}

// A signal that comes while a record is written waits for it: the record is
// completed, then the process ends with 128 + the signal. Outside a write the
// process ends at once.
TEST(RobustnessSignal, SignalDuringAWriteTakesEffectAfterIt) {
    RunFolder folder;
    const std::string file = (folder / "record.txt").string();
    struct Case {
        bool insideWrite;
        std::string expected;  // what the file holds afterwards
    };
    for (const Case& c : {Case{true, "the whole record\n"}, Case{false, ""}}) {
        std::remove(file.c_str());
        const pid_t pid = fork();
        if (pid == 0) {
            emass::signals::installTerminationHandlers();
            std::ofstream out(file);
            if (c.insideWrite) {
                const emass::signals::ResultWriteGuard whole;
                raise(SIGTERM);
                out << "the whole record\n";
                out.flush();
            } else {
                raise(SIGTERM);
                out << "never written\n";
                out.flush();
            }
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << c.insideWrite;
        EXPECT_EQ(folder.read("record.txt"), c.expected) << c.insideWrite;
    }
}

}  // namespace

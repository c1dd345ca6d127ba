// One run per output folder: the lock is exclusive, goes with its holder,
// and a holder killed by SIGKILL leaves no lock behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/run_folder.hpp"
#include "core/errors.hpp"
#include "runtime/run_lock.hpp"

namespace {

using emass::RunLock;
using emass::RunLockedError;
using emass::testing::RunFolder;

TEST(RunLock, OneHolderAtATimeAndFreeWhenItGoes) {
    RunFolder folder;
    {
        const RunLock first(folder.path());
        try {
            const RunLock second(folder.path());
            ADD_FAILURE() << "a second lock of the folder was given";
        } catch (const RunLockedError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("another run is writing in " + folder.path().string()), std::string::npos)
                << message;
            EXPECT_NE(message.find("EMASS.LOCK"), std::string::npos) << message;
        }
        // Another folder is free.
        RunFolder other;
        EXPECT_NO_THROW(RunLock{other.path()});
    }
    EXPECT_NO_THROW(RunLock{folder.path()});
    EXPECT_TRUE(folder.exists("EMASS.LOCK"));  // kept: removing it would race with a new run
    // A moved lock is still held, by its new owner only.
    std::optional<RunLock> moved;
    {
        RunLock held(folder.path());
        moved.emplace(std::move(held));
    }
    EXPECT_THROW(RunLock{folder.path()}, RunLockedError);
    moved.reset();
    EXPECT_NO_THROW(RunLock{folder.path()});
}

TEST(RunLock, AFolderThatTakesNoFileIsAWriteError) {
    EXPECT_THROW(RunLock{"/nonexistent-folder-of-emass"}, emass::WriteError);
}

TEST(RunLock, AHolderKilledBySigkillLeavesNoLock) {
    RunFolder folder;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        const RunLock held(folder.path());
        const char c = 'x';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_THROW(RunLock{folder.path()}, RunLockedError);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_NO_THROW(RunLock{folder.path()});
}

}  // namespace

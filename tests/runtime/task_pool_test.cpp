// The worker pool: side tasks run exactly once. (The ordered delivery of
// results: ordered_executor_test.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/task_pool.hpp"

namespace {

TEST(SideTask, RunsExactlyOnceWhenFinishedAndAtMostOnceWhenWithdrawn) {
    emass::TaskPool pool(2);
    std::vector<std::atomic<int>> runs(400);
    std::vector<int> seenAtWithdrawal(runs.size(), -1);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        auto side = std::make_shared<emass::SideTask>([&runs, i] { ++runs[i]; });
        emass::SideTask::offer(pool, {0, 0, 0}, side);
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (i % 2 == 0) {
            side->finish();
            EXPECT_EQ(runs[i].load(), 1) << i;
        } else {
            side->withdraw();
            seenAtWithdrawal[i] = runs[i].load();
            EXPECT_LE(seenAtWithdrawal[i], 1) << i;
        }
    }
    // A withdrawn task never runs afterwards, even once the queue is worked off.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (std::size_t i = 1; i < runs.size(); i += 2) EXPECT_EQ(runs[i].load(), seenAtWithdrawal[i]) << i;
}

}  // namespace

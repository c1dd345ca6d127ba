// The worker pool: side tasks run exactly once. (The ordered delivery of
// results: ordered_executor_test.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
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

// On a pool whose workers are all busy, the side tasks their owners ran
// themselves are not kept queued: a long run makes one per call pair.
TEST(SideTask, TasksTheirOwnersRanAreNotKeptWhileTheWorkersAreBusy) {
    emass::TaskPool pool(1);
    std::latch release(1);
    std::atomic<bool> blocked{false};
    pool.submit({0, 0, 0}, [&] {
        blocked = true;
        release.wait();
    });
    while (!blocked) std::this_thread::yield();
    std::vector<std::weak_ptr<emass::SideTask>> offered;
    int ran = 0;
    for (int i = 0; i < 1000; ++i) {
        auto side = std::make_shared<emass::SideTask>([&ran] { ++ran; });
        emass::SideTask::offer(pool, {1, i, 0}, side);
        side->finish();
        offered.push_back(side);
    }
    EXPECT_EQ(ran, 1000);
    int kept = 0;
    for (const auto& w : offered) kept += w.expired() ? 0 : 1;
    EXPECT_LT(kept, 200);
    release.count_down();
}

}  // namespace

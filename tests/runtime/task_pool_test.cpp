// The worker pool: urgent work first, side tasks run exactly once, and
// results delivered in their order whatever order they finish in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/task_pool.hpp"

namespace {

TEST(ComputeInOrder, DeliversInOrderAndStopsAtAFailure) {
    for (int jobs : {1, 2, 4}) {
        std::vector<std::size_t> delivered;
        // Later items finish first: item i sleeps (20 - i) * 0.2 ms.
        auto compute = [](std::size_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (20 - static_cast<long long>(i))));
            if (i == 13) throw std::runtime_error("item 13");
            return static_cast<int>(i * i);
        };
        try {
            emass::computeInOrder<int>(jobs, 3, 20, compute, [&](std::size_t i, int& r) {
                EXPECT_EQ(r, static_cast<int>(i * i));
                delivered.push_back(i);
                if (i == 8 && jobs == 4) throw std::logic_error("deliver 8");
            });
            ADD_FAILURE() << "no failure, jobs " << jobs;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(jobs, 4);
            EXPECT_STREQ(e.what(), "item 13");
            EXPECT_EQ(delivered, (std::vector<std::size_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << jobs;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(jobs, 4);
            EXPECT_EQ(delivered, (std::vector<std::size_t>{3, 4, 5, 6, 7, 8}));
        }
    }
}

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

/*
 * Worker threads take closures from one mutex-guarded heap, and a side task lets a worker and its
 * owner race for a single atomic claim. The winner of that claim runs the work or, in a
 * withdrawal, cancels it. An owner that loses waits on the task's own condition variable.
 */
#include "runtime/task_pool.hpp"

#include <algorithm>
#include <memory>

namespace emass {

TaskPool::TaskPool(int threads) {
    if (threads < 1) threads = 1;
    workers_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void TaskPool::submit(const Key& key, std::function<void()> task, std::shared_ptr<const std::atomic<bool>> taken) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ending_) return;
        // Erasing breaks the heap order, so the heap is rebuilt. Doubling spreads the cost of the
        // scan: if 44 of 64 entries stay, the next one comes at 88; if 10 stay, at 64.
        if (queue_.size() >= pruneAt_) {
            std::erase_if(queue_, [](const Entry& e) { return e.taken && e.taken->load(std::memory_order_acquire); });
            std::make_heap(queue_.begin(), queue_.end(), Later{});
            pruneAt_ = std::max<std::size_t>(64, 2 * queue_.size());
        }
        queue_.push_back(Entry{key, submitted_++, std::move(task), std::move(taken)});
        std::push_heap(queue_.begin(), queue_.end(), Later{});
    }
    wake_.notify_one();
}

void TaskPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty()) return;  // ending
            std::pop_heap(queue_.begin(), queue_.end(), Later{});
            task = std::move(queue_.back().task);
            queue_.pop_back();
        }
        try {
            task();
        } catch (...) {
            // Tasks keep their own failures; nothing may end a worker.
        }
    }
}

// The closure and the aliasing flag pointer both share ownership of the whole task, so it outlives
// its queue entry.
void SideTask::offer(TaskPool& pool, const TaskPool::Key& key, const std::shared_ptr<SideTask>& task) {
    pool.submit(
        key,
        [task] {
            if (task->claim()) task->run();
        },
        std::shared_ptr<const std::atomic<bool>>(task, &task->claimed_));
}

void SideTask::run() {
    work_();
    {
        // Setting done_ under the mutex keeps a waiter from missing the notification between its
        // test and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    doneSignal_.notify_all();
}

void SideTask::finish() {
    if (claim()) {
        run();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    doneSignal_.wait(lock, [this] { return done_; });
}

void SideTask::withdraw() {
    // A claim won here leaves done_ false, so a later finish() would wait forever.
    if (claim()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    doneSignal_.wait(lock, [this] { return done_; });
}

}  // namespace emass

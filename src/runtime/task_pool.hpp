#pragma once
// A fixed set of worker threads that run queued tasks, the most urgent first,
// and a task that either a worker or its owner runs.
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace emass {

class TaskPool {
public:
    // Tasks with the smaller key run first; equal keys in the order queued.
    using Key = std::array<long long, 3>;

    explicit TaskPool(int threads);
    // Drops the queued tasks, waits for the running ones and ends the threads.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues a task. A task must not throw (an escaping exception is
    // swallowed). Tasks still queued when the pool is destroyed never run.
    // A task given a `taken` flag that is set while it is still queued (its
    // owner ran the work itself) is dropped unrun, and the queue does not
    // keep it until a worker comes by.
    void submit(const Key& key, std::function<void()> task,
                std::shared_ptr<const std::atomic<bool>> taken = nullptr);

private:
    struct Entry {
        Key key;
        long long order;
        std::function<void()> task;
        std::shared_ptr<const std::atomic<bool>> taken;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.key != b.key ? a.key > b.key : a.order > b.order;
        }
    };
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> queue_;  // a heap by Later: the most urgent at the front
    // Queue length at which the taken tasks are dropped next: side tasks
    // queue behind all other work, so on a busy pool those their owners ran
    // would otherwise pile up, one per call pair, for the whole run.
    std::size_t pruneAt_ = 64;
    long long submitted_ = 0;
    bool ending_ = false;
    std::vector<std::thread> workers_;
};

// A piece of work offered to a pool that its owner runs itself when no worker
// has started it by the time the owner needs its result: runs exactly once,
// on one thread.
class SideTask {
public:
    explicit SideTask(std::function<void()> work) : work_(std::move(work)) {}

    // Offers the task to the pool (as a task of the given key).
    static void offer(TaskPool& pool, const TaskPool::Key& key, const std::shared_ptr<SideTask>& task);

    // Runs the task here unless a worker has taken it, then waits until it
    // has run. After finish() the task's effects are visible to the caller.
    void finish();
    // Makes sure the task does not run from now on: when a worker has
    // already started it, waits until it has run.
    void withdraw();

private:
    bool claim() { return !claimed_.exchange(true, std::memory_order_acq_rel); }
    void run();

    std::function<void()> work_;
    std::atomic<bool> claimed_{false};
    std::mutex mutex_;
    std::condition_variable doneSignal_;
    bool done_ = false;
};

}  // namespace emass

#pragma once
// A fixed set of worker threads that run queued tasks, the most urgent first,
// and a task that either a worker or its owner runs.
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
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

    // Queues a task; it is dropped when the pool has been cancelled. A task
    // must not throw (an escaping exception is swallowed).
    void submit(const Key& key, std::function<void()> task);

    // From now on no queued or newly submitted task starts; running ones
    // finish. cancelled() is safe to poll from any thread.
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    int threads() const { return static_cast<int>(workers_.size()); }

private:
    struct Entry {
        Key key;
        long long order;
        std::function<void()> task;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.key != b.key ? a.key > b.key : a.order > b.order;
        }
    };
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
    long long submitted_ = 0;
    bool ending_ = false;
    std::atomic<bool> cancelled_{false};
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

namespace emass {

// Computes compute(i) for every i of [first, last) on `jobs` threads (in the
// calling thread with 1 job), never more than 2 * jobs ahead of the last one
// delivered, and calls deliver(i, result) in the calling thread in the order
// of i, each as soon as every earlier one is delivered. A compute that
// throws has its exception thrown in its place in that order. When deliver
// (or compute) throws, nothing
// further is delivered, work not yet started is dropped, running work is
// awaited, and the exception passes on. For front ends that compute whole
// nuclei one per task; NucleusRunner also splits the work of one nucleus.
template <class Result, class Compute, class Deliver>
void computeInOrder(int jobs, std::size_t first, std::size_t last, Compute compute, Deliver deliver) {
    if (jobs <= 1) {
        for (std::size_t i = first; i < last; ++i) {
            Result r = compute(i);
            deliver(i, r);
        }
        return;
    }
    const std::size_t window = 2 * static_cast<std::size_t>(jobs);
    std::mutex mutex;
    std::condition_variable progress;
    struct Slot {
        std::unique_ptr<Result> result;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Slot> results(last > first ? last - first : 0);
    TaskPool pool(jobs);  // destroyed first: its threads end before the results go
    std::size_t submitted = first;
    for (std::size_t next = first; next < last; ++next) {
        for (; submitted < last && submitted < next + window; ++submitted) {
            const std::size_t i = submitted;
            pool.submit({static_cast<long long>(i), 0, 0}, [&, i] {
                Slot s;
                try {
                    s.result = std::make_unique<Result>(compute(i));
                } catch (...) {
                    s.error = std::current_exception();
                }
                s.done = true;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    results[i - first] = std::move(s);
                }
                progress.notify_all();
            });
        }
        Slot s;
        {
            std::unique_lock<std::mutex> lock(mutex);
            progress.wait(lock, [&] { return results[next - first].done; });
            s = std::move(results[next - first]);
        }
        if (s.error) std::rethrow_exception(s.error);
        deliver(next, *s.result);
    }
}

}  // namespace emass

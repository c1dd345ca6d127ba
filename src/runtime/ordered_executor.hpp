#pragma once
// The one way the nuclei of a run are computed: out of order, several at a
// time, and written in order. The dialogue, `emass run` and the ranks of an
// MPI job all hand their nuclei to an OrderedExecutor.
#include <climits>
#include <cstddef>
#include <exception>
#include <memory>
#include <ostream>
#include <string>

#include "program/compute_nucleus.hpp"
#include "program/run_settings.hpp"

namespace emass {

// The number of threads when none is asked for: the number of cores the
// system reports (1 when it reports none).
int defaultJobCount();

// Where an executor writes what the nuclei produce, in the order of a run in
// one thread. It is called only from the thread that owns the executor (the
// one that calls add(), drain() and poll()).
class NucleusSink : public NucleusOutput {
public:
    // Nucleus `index` has started (the latest one; earlier ones may be
    // reported never).
    virtual void started(std::size_t index) { (void)index; }
    // After everything nucleus `index` wrote: `error` is null when it is
    // complete, or the stop or failure that ended it. Throws to end the run.
    virtual void finished(std::size_t index, const std::exception_ptr& error) = 0;
};

struct ExecutorOptions {
    // Worker threads; 0 computes every nucleus in the calling thread, inside
    // add(), its output written as it comes.
    int threads = 0;
    // With threads: the shape searches of a nucleus, the chunks of its
    // surface scan and the two calls of a microscopic pair (when a worker
    // has nothing else to do) run side by side; otherwise a worker computes
    // a whole nucleus.
    bool splitNuclei = true;
    // Nuclei queued but not yet written at most (add() waits for the
    // writing): 0 for twice the threads.
    std::size_t window = 0;
};

// Takes the nuclei of a run in their order and computes each as
// computeNucleus does, writing what they produce to the sink exactly as a
// run in one thread writes it: every piece of work has its own energy
// context, microscopic functions and console buffer, and the owning thread
// writes the buffers in run order, each as soon as everything before it is
// written, so the files and the console do not depend on the threads and a
// stopped run keeps every finished nucleus.
//
// A stop or failure surfaces in the same order: everything before it is
// written (with the part of its own output written before it), then the
// sink's finished() receives it. Once a nucleus has failed, no nucleus after
// it is started; once the sink has thrown, the remaining work is abandoned
// and every later call of add(), drain() or poll() throws the same again.
class OrderedExecutor {
public:
    OrderedExecutor(const RunSettings& settings, const NucleusMethods& methods, bool quiet, NucleusSink& sink,
                    const ExecutorOptions& options);
    // Abandons what is not yet written and waits for the threads.
    ~OrderedExecutor();
    OrderedExecutor(const OrderedExecutor&) = delete;
    OrderedExecutor& operator=(const OrderedExecutor&) = delete;

    // Queues nucleus `index` (indices grow from one call to the next) and
    // writes what has become ready meanwhile; waits while the window is full.
    // In the calling thread (no worker threads) it first writes everything
    // before the nucleus, then computes and writes it. Returns false, having
    // started nothing, once a nucleus before it has failed.
    bool add(std::size_t index, const NucleusInput& nucleus);

    // A nucleus computed elsewhere (another process) takes its place in the
    // order now; its output comes with deliver(), in the owning thread.
    void reserve(std::size_t index);
    void deliver(std::size_t index, const NucleusTexts& texts, const std::exception_ptr& error);

    // Nuclei added here that are still being computed.
    std::size_t computing() const;
    // The first index not worth computing: the lowest failed nucleus + 1
    // (SIZE_MAX while none has failed).
    std::size_t stopsAt() const;

    // Writes what is ready, without waiting.
    void poll();
    // Waits until every nucleus added or reserved is written.
    void drain();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace emass

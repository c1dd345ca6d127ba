#pragma once
// Computes the nuclei of a run, one after the other or several at a time,
// and writes what they produce exactly as a one-thread run writes it.
#include <memory>
#include <ostream>

#include "program/dialogue.hpp"
#include "program/nucleus_loop.hpp"
#include "program/run_settings.hpp"

namespace emass {

// The number of jobs when none is asked for: the number of cores the system
// reports (1 when it reports none).
int defaultJobCount();

// Takes the nuclei of a run in their order and computes each: its shape
// searches and console summary, its row of EMASS.DAT and, with
// settings.pesScan, its surface scan into PES.DAT.
//
// With 1 job every nucleus is computed inside add(), in the calling thread,
// and its output is written as it comes.
//
// With N >= 2 jobs, N worker threads compute: several nuclei at a time, the
// shape searches of a nucleus side by side, the surface scan in chunks of
// grid rows, and the neutron and proton calls of an energy evaluation (and
// the two mirror calls) side by side when a worker has nothing else to do.
// Every piece of work has its own energy context, microscopic function and
// console buffer; the calling thread writes the buffers to the console, to
// EMASS.DAT and to PES.DAT in the order of a one-thread run, each as soon as
// everything before it is written, so the files and the console are byte for
// byte those of a 1-job run and a stopped run keeps every finished nucleus.
// A failure (StopError, or any other exception) of a piece of work surfaces
// in the same order: everything before it is written (with the part of its
// own output written before it failed), nothing after it, and add() or
// drain() throws it; the remaining work is abandoned, and every later call of
// add() or drain() throws the same failure again.
//
// add() and drain() are called from one thread, the one that owns `console`
// and `files`; the runner writes only from that thread.
class NucleusRunner {
public:
    NucleusRunner(const RunSettings& settings, RunFiles& files, std::ostream& console, const NucleusMethods& methods,
                  int jobs);
    // Abandons what is not yet written and waits for the worker threads.
    ~NucleusRunner();
    NucleusRunner(const NucleusRunner&) = delete;
    NucleusRunner& operator=(const NucleusRunner&) = delete;

    // Queues the next nucleus of the run. It writes what has become ready
    // meanwhile, and waits while 2 N nuclei are unfinished.
    void add(const NucleusInput& nucleus);

    // Waits until every nucleus added is computed and written.
    void drain();

    int jobs() const { return jobs_; }

private:
    struct Parallel;
    const RunSettings& settings_;
    RunFiles& files_;
    std::ostream& console_;
    NucleusMethods methods_;
    int jobs_;
    std::unique_ptr<Parallel> parallel_;  // null with 1 job
};

}  // namespace emass

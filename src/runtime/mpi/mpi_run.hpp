#pragma once
// A batch run over the processes (ranks) of an MPI job. Rank 0 reads the
// inputs, owns the result files and the console, and hands out the nuclei
// one at a time, in loop order, to whichever rank is free (itself included,
// in a thread of its own), so that heavy and light nuclei balance out. The
// outcomes come back to rank 0, whose OrderedExecutor writes them in loop
// order: the files and the console are those of a run in one process. A
// stop in any rank ends the run after the nuclei before the stopped one are
// written.
//
// Built only with the CMake option EMASS_MPI.
#include <mpi.h>

#include <functional>
#include <ostream>

#include "program/compute_nucleus.hpp"
#include "runtime/batch_run.hpp"
#include "runtime/progress.hpp"

namespace emass::mpi {

// The MPI library of the process, initialised while this lives, with the
// calls of every rank funnelled through its main thread.
class MpiSession {
public:
    MpiSession(int& argc, char**& argv);
    ~MpiSession();
    MpiSession(const MpiSession&) = delete;
    MpiSession& operator=(const MpiSession&) = delete;

    int rank() const { return rank_; }
    int size() const { return size_; }
    // The library lets a second thread of rank 0 compute (it makes no MPI
    // calls) while the main thread talks to the other ranks.
    bool threadsSupported() const { return threadsSupported_; }

private:
    int rank_ = 0;
    int size_ = 1;
    bool threadsSupported_ = false;
};

struct RankOptions {
    // Rank 0 computes nuclei too, besides handing them out and writing.
    bool rootComputes = true;
};

// Collective over `comm`, which has two ranks or more: every rank calls it,
// with the same `quiet`. Rank 0 prepares the run with `prepare` (reading the
// inputs) and returns the exit status of the run; the other ranks return 0
// once their part is done. Only rank 0 writes to `console` and `errors`.
int runBatchOnRanks(MPI_Comm comm, const std::function<BatchRun()>& prepare, bool quiet, std::ostream& console,
                    std::ostream& errors, const NucleusMethods& methods, const RunEnvironment& env,
                    const RankOptions& rankOptions = {});

}  // namespace emass::mpi

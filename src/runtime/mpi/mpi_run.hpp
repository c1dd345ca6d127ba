#pragma once
// `emass run` over the processes (ranks) of an MPI job. Rank 0 reads the
// inputs, owns the result files and the console, and hands out the nuclei
// one at a time, in loop order, to whichever rank is free (itself included,
// in a thread of its own), so that heavy and light nuclei balance out. The
// outcomes come back to rank 0, which writes them in loop order: the files
// and the console are those of a run in one process. A stop in any rank
// ends the run after the nuclei before the stopped one are written.
//
// Built only with the CMake option EMASS_MPI.
#include <mpi.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/run_command.hpp"
#include "program/nucleus_loop.hpp"

namespace emass::mpi {

struct RankOptions {
    // Rank 0 computes nuclei too, besides handing them out and writing.
    bool rootComputes = true;
};

// Collective over `comm` (MPI initialised with at least
// MPI_THREAD_FUNNELED): every rank calls it with the same arguments. Rank 0
// returns the exit status of the run; the other ranks return 0 once their
// part is done, or the usage status for a command line that all of them
// refuse (also --jobs above 1: one rank per core takes its place). Only
// rank 0 writes to `console` and `errors`. On a single rank it is the run of
// a build without MPI.
int runOnRanks(MPI_Comm comm, const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
               const NucleusMethods& methods, const RunEnvironment& env, const RankOptions& rankOptions = {});

// The program's entry for `emass run` in an MPI build: initialises MPI,
// runs on MPI_COMM_WORLD and finalises.
int runRunCommandMpi(int argc, char** argv, std::ostream& console, std::ostream& errors,
                     const NucleusMethods& methods, const RunEnvironment& env);

}  // namespace emass::mpi

#pragma once
// `emass run` in a build with EMASS_MPI: the command spread over the ranks
// of an MPI job (see runtime/mpi/mpi_run.hpp).
#include <mpi.h>

#include <ostream>
#include <string>
#include <vector>

#include "program/compute_nucleus.hpp"
#include "runtime/mpi/mpi_run.hpp"
#include "runtime/progress.hpp"

namespace emass::mpi {

// Collective over `comm`: every rank calls it with the same arguments. Rank 0
// returns the exit status of the run; the other ranks return 0 once their
// part is done, or the usage status for a command line that all of them
// refuse (also --jobs above 1: one rank per core takes its place). Only rank
// 0 writes to `console` and `errors`. On a single rank it is the run of a
// build without MPI.
int runRunCommandOnRanks(MPI_Comm comm, const std::vector<std::string>& args, std::ostream& console,
                         std::ostream& errors, const NucleusMethods& methods, const RunEnvironment& env,
                         const RankOptions& rankOptions = {});

// The program's entry for `emass run` in an MPI build: initialises MPI,
// runs on MPI_COMM_WORLD and finalises.
int runRunCommandMpi(int argc, char** argv, std::ostream& console, std::ostream& errors,
                     const NucleusMethods& methods, const RunEnvironment& env);

}  // namespace emass::mpi

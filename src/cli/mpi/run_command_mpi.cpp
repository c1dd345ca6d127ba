/*
 * Starts `emass run` under MPI. The entry opens the MPI session, then each rank parses the command
 * line for itself and either leaves with a status or joins the collective batch run. A single rank
 * takes the ordinary run instead.
 */
#include "cli/mpi/run_command_mpi.hpp"

#include "cli/run_command.hpp"
#include "cli/run_options.hpp"
#include "core/errors.hpp"

namespace emass::mpi {

int runRunCommandOnRanks(MPI_Comm comm, const std::vector<std::string>& args, std::ostream& console,
                         std::ostream& errors, const NucleusMethods& methods, const RunEnvironment& env,
                         const RankOptions& rankOptions) {
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);

    // One process (started without mpirun): the run of a build without MPI.
    if (size == 1) return runRunCommand(args, console, errors, methods, env);

    // Every rank reads the same command line; only rank 0 speaks.
    RunOptions options;
    // No message passes between the ranks here: equal arguments make them all refuse or all go on,
    // so none waits in the collective run for a rank that has left.
    try {
        options = parseRunOptions(args);
        if (options.jobs > 1) {
            throw RunUsageError("--jobs is for a run in one process; under mpirun start one rank per core instead");
        }
    } catch (const RunUsageError& e) {
        if (rank == 0) refuseRunUsage(e, errors);
        return kExitUsage;
    }
    // Set for --version as well; rank 0 hands the arguments on to the ordinary command, which
    // answers them.
    if (options.help) {
        if (rank == 0) return runRunCommand(args, console, errors, methods, env);
        return 0;
    }
    return runBatchOnRanks(
        comm, [&] { return prepareBatchRun(options, errors); }, options.quiet, console, errors, methods, env, rankOptions);
}

int runRunCommandMpi(int argc, char** argv, std::ostream& console, std::ostream& errors,
                     const NucleusMethods& methods, const RunEnvironment& env) {
    // Stays the result if the session lacks the thread support it needs.
    int status = kExitInternal;
    {
        MpiSession session(argc, argv);
        RunEnvironment rankEnv = env;
        if (session.rank() != 0) rankEnv.errorsIsTerminal = false;
        if (!session.threadsSupported()) {
            if (session.rank() == 0) errors << "emass run: the MPI library does not support a computing thread in rank 0\n";
        } else {
            status = runRunCommandOnRanks(MPI_COMM_WORLD, std::vector<std::string>(argv + 2, argv + argc), console,
                                          errors, methods, rankEnv);
        }
        // Flushed while the session still exists, before the closing brace destroys it.
        console.flush();
        errors.flush();
    }
    return status;
}

}  // namespace emass::mpi

#pragma once
// `emass run`: the run of the dialogue with its answers as options, for
// unattended batch jobs (see runtime/batch_run.hpp).
#include <ostream>
#include <string>
#include <vector>

#include "cli/run_options.hpp"
#include "program/compute_nucleus.hpp"
#include "program/run_settings.hpp"
#include "runtime/batch_run.hpp"
#include "runtime/progress.hpp"

namespace emass {

// The settings of the dialogue from the options; reads the parameter file of
// the set USER (ReadError when it is missing or unreadable).
RunSettings settingsFromOptions(const RunOptions& options);

// Reads the inputs (parameter file, mass table) and fixes the nuclei. A run
// that names no mass table and finds none in the working folder takes the
// one installed with emass, and says so on `notes`.
BatchRun prepareBatchRun(const RunOptions& options, std::ostream& notes);

// A command line `emass run` refuses: the message and the usage line on
// `errors`; returns kExitUsage.
int refuseRunUsage(const RunUsageError& error, std::ostream& errors);

// `emass run ARGS`: parses the options (usage errors: a message and the
// usage on `errors`, kExitUsage), runs, and returns the exit status as the
// dialogue's run would end.
int runRunCommand(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
                  const NucleusMethods& methods, const RunEnvironment& env);

}  // namespace emass

/*
 * Carries `emass run` from parsed options to a finished run. The options become settings, the
 * settings and the mass table become a BatchRun with its planned nuclei, and that is computed
 * under a lock on the output folder.
 */
#include "cli/run_command.hpp"

#include <fstream>
#include <optional>

#include "cli/shipped_data.hpp"
#include "core/errors.hpp"
#include "io/free_form.hpp"
#include "io/message_text.hpp"
#include "program/parameter_sets.hpp"
#include "runtime/console_output.hpp"
#include "runtime/exit_status.hpp"
#include "runtime/ordered_executor.hpp"

namespace emass {

RunSettings settingsFromOptions(const RunOptions& o) {
    RunSettings s;
    s.KEY = o.KEY;
    s.pesScan = o.pesScan;
    s.starts = o.starts;
    s.pairing = o.pairing;
    s.Zmin = o.Zmin;
    s.Zmax = o.Zmax;
    s.Amin = o.Amin;
    s.Amax = o.Amax;
    // Stream and reader are declared outside the branch because takeParameterSet, after it, still
    // reads through them.
    std::ifstream file;
    std::optional<io::FreeFormReader> userParameters;
    if (o.KEY == kUserSetKey) {
        file = openUserParameterFile(o.inputKr, o.inputKr);
        userParameters.emplace(file, o.inputKr);
    }
    // A null reader stands for a set that has no parameter file. NDIM is passed as a callable,
    // which here answers with the option's value.
    takeParameterSet(s, chooseParameterSet(o.KEY, userParameters ? &*userParameters : nullptr,
                                           [&] { return o.NDIM; }));
    return s;
}

BatchRun prepareBatchRun(const RunOptions& given, std::ostream& notes) {
    RunOptions options = given;
    // A table named on the command line is kept as given; only the default name may be replaced by
    // the installed table.
    if (!options.massTableGiven) options.massTable = cli::defaultMassTable(options.massTable, "emass run", notes);
    BatchRun run;
    run.settings = settingsFromOptions(options);
    run.outputDir = options.outputDir;
    run.resume = options.resume;
    run.quiet = options.quiet;
    run.massTable = options.massTable;
    run.estimates = options.estimates;
    run.details = options.details;
    run.settings.details = options.details.has_value();
    if (options.KEY == kUserSetKey) run.inputKr = options.inputKr;
    const RunMassTable table = readRunMassTable(options.massTable, io::escapedName(options.massTable), options.estimates);
    run.massTableDigest = table.digest;
    // Comes last because the plan needs both the finished settings and the table read above.
    run.plan = planNuclei(run.settings, table.table);
    return run;
}

int refuseRunUsage(const RunUsageError& error, std::ostream& errors) {
    return cli::refuseUsage("run", runUsageText(), error.what(), errors);
}

int runRunCommand(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
                  const NucleusMethods& methods, const RunEnvironment& env) {
    return cli::runCommand("run", runUsageText(), runOptionTable(), args, console, errors,
                           [&](const cli::ParsedLine& line) {
                               const RunOptions options = runOptionsOf(line);
                               // The inputs are read before the lock is taken, so an unreadable
                               // file ends the run without touching the lock.
                               const BatchRun run = prepareBatchRun(options, errors);
                               // Held until the lambda returns, and so for the whole of runNuclei.
                               const OutputFolderLock locked(run.outputDir, run.details, runInputs(run));
                               runNuclei(run, locked, console, errors, env,
                                         computeInProcess(run, methods,
                                                          options.jobs > 0 ? options.jobs : defaultJobCount()));
                               return 0;
                           });
}

}  // namespace emass

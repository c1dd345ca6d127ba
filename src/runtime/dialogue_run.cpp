#include "runtime/dialogue_run.hpp"

#include "core/file_names.hpp"
#include "io/free_form.hpp"
#include "program/dialogue.hpp"
#include "program/nucleus_loop.hpp"
#include "program/parameter_sets.hpp"
#include "runtime/batch_run.hpp"

namespace emass {

void runProgram(std::istream& in, std::ostream& console, const std::filesystem::path& workDir,
                const NucleusMethods& methods, int jobs, std::ostream& errors,
                const std::optional<std::string>& details, const std::optional<std::string>& massTable) {
    BatchRun run;
    run.frontEnd = RunFrontEnd::Dialogue;
    run.outputDir = workDir.string();
    run.massTable = massTable ? *massTable : (workDir / kMassTableFile).string();
    run.details = details;
    const std::string inputKr = (workDir / kUserParametersFile).string();
    // One run at a time in the folder; a second one is refused before its
    // first prompt, and so is a details file that cannot be written, or
    // that is an input or another result file.
    const OutputFolderLock locked(run.outputDir, details,
                                  {{run.massTable, "the mass table"}, {inputKr, "the parameter file of the set USER"}});
    const RunMassTable table = readRunMassTable(run.massTable, massTable ? *massTable : kMassTableFile, false);
    run.massTableDigest = table.digest;

    io::FreeFormReader answers(in, "console");
    if (std::optional<RunSettings> settings = askRunSettings(answers, console, workDir)) {
        run.settings = std::move(*settings);
        run.settings.details = details.has_value();
        if (run.settings.KEY == kUserSetKey) run.inputKr = inputKr;
        run.plan = planNuclei(run.settings, table.table);
    } else {
        run.emptyTable = true;
    }
    runNuclei(run, locked, console, errors, RunEnvironment{}, computeInProcess(run, methods, jobs));
}

}  // namespace emass

// The emass program entry: the classic dialogue on standard input and
// output (`emass [--jobs N] [--details FILE]`), or one of the tools (`emass
// run ...`, `emass levels ...`, `emass fit ...`).
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/correct_command.hpp"
#include "cli/derive_command.hpp"
#include "cli/fit_command.hpp"
#include "cli/levels_tool.hpp"
#include "cli/run_command.hpp"
#include "cli/shipped_data.hpp"
#include "cli/standard_descriptors.hpp"
#include "cli/stats_command.hpp"
#include "core/errors.hpp"
#include "core/file_names.hpp"
#include "program/compute_nucleus.hpp"
#include "runtime/console_output.hpp"
#include "runtime/dialogue_run.hpp"
#include "runtime/exit_status.hpp"
#include "runtime/ordered_executor.hpp"
#include "runtime/progress.hpp"
#include "runtime/signals.hpp"
#ifdef EMASS_WITH_MPI
#include "cli/mpi/run_command_mpi.hpp"
#endif

namespace {

constexpr const char* kUsage =
    "usage: emass [--jobs N] [--details FILE]\n"
    "                         run the dialogue (answers on standard input) in the working directory,\n"
    "                         computing with N threads (default: the number of cores); the output\n"
    "                         does not depend on N; with --details, FILE receives the parts of every\n"
    "                         nucleus's energy at its equilibrium shape (for emass fit)\n"
    "       emass run ...     the same run with its answers as options (emass run --help)\n"
    "       emass levels ...  single-particle levels of one kind at one shape (emass levels --help)\n"
    "       emass derive ...  separation energies and Q-values of a result table (emass derive --help)\n"
    "       emass stats ...   accuracy of a result table by region of the chart (emass stats --help)\n"
    "       emass fit ...     fit the macroscopic parameters to a mass table (emass fit --help)\n"
    "       emass correct ... a learned correction of the masses with error bars (emass correct --help)\n"
    "       emass --version   the version and the commit emass was built from (every tool takes it too)\n"
    "\n"
    "Exit statuses of every command: docs/exit-status.md (0 done, 2 read, 3 stop, 4 write,\n"
    "5 fit refused, 64 usage, 70 internal, 75 folder locked, 128 + n signal n).\n";

// The options of the dialogue run, before any tool.
const std::vector<emass::cli::OptionSpec> kDialogueOptions = {{"--jobs", {"-j"}}, {"--details", {}}};

bool isTool(std::string_view word) {
    for (const char* tool : {"run", "levels", "derive", "stats", "fit", "correct"}) {
        if (word == tool) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a closed standard descriptor must not
    // become a result file.
    if (!emass::cli::openClosedStandardDescriptors()) return emass::kExitInternal;

    // SIGINT, SIGTERM and SIGHUP end the program, but never in the middle of
    // a result record.
    emass::signals::installTerminationHandlers();

    std::ios::sync_with_stdio(false);
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "run") {
        std::cout.exceptions(std::ios::badbit);  // a failed console write ends the run
        emass::RunEnvironment env;
        env.errorsIsTerminal = isatty(2) == 1;
#ifdef EMASS_WITH_MPI
        return emass::mpi::runRunCommandMpi(argc, argv, std::cout, std::cerr, emass::standardNucleusMethods(), env);
#else
        return emass::runRunCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr,
                                    emass::standardNucleusMethods(), env);
#endif
    }
    // Every tool's standard output is checked as the run's is (in the
    // command boundary, cli/command_line).
    const std::vector<std::string> rest(argv + std::min(argc, 2), argv + argc);
    if (first == "levels") return emass::runLevelsTool(argc - 1, argv + 1, std::cout, std::cerr);
    if (first == "derive") return emass::runDeriveCommand(rest, std::cout, std::cerr);
    if (first == "stats") return emass::runStatsCommand(rest, std::cout, std::cerr);
    if (first == "fit") return emass::runFitCommand(rest, std::cout, std::cerr);
    if (first == "correct") return emass::runCorrectCommand(rest, std::cout, std::cerr, isatty(2) == 1);

    // The dialogue: its answers on standard input, its options before it.
    std::cout.exceptions(std::ios::badbit);  // a failed console write ends the run
    return emass::cli::runCommand(
        "", kUsage, kDialogueOptions, std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
        [](const emass::cli::ParsedLine& line) {
            if (!line.positional.empty()) {
                const std::string& word = line.positional.front();
                if (!isTool(word)) throw emass::cli::UsageError("unknown tool \"" + word + "\"");
                throw emass::cli::UsageError("--jobs and --details before a tool have no meaning (emass " + word +
                                             " takes its own options)");
            }
            const int jobs = line.has("--jobs")
                                 ? static_cast<int>(emass::cli::wholeOption(line.as("--jobs"), *line.value("--jobs"), 1, 4096))
                                 : emass::defaultJobCount();
            // AME2003.dat of the working folder, or the one installed with emass.
            const std::string table = emass::cli::defaultMassTable(emass::kMassTableFile, "emass", std::cerr);
            emass::runProgram(std::cin, std::cout, ".", emass::standardNucleusMethods(), jobs, std::cerr,
                              line.value("--details"),
                              table == emass::kMassTableFile ? std::nullopt : std::optional<std::string>(table));
            return 0;
        });
}

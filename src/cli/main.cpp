// The emass program entry: the classic dialogue on standard input and
// output (`emass [--jobs N] [--details FILE]`), or one of the tools (`emass
// run ...`, `emass levels ...`, `emass fit ...`).
#include <unistd.h>

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/correct_command.hpp"
#include "cli/derive_command.hpp"
#include "cli/fit_command.hpp"
#include "cli/levels_tool.hpp"
#include "cli/run_command.hpp"
#include "cli/standard_descriptors.hpp"
#include "cli/stats_command.hpp"
#include "core/errors.hpp"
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
    "       emass correct ... a learned correction of the masses with error bars (emass correct --help)\n";

// The value of --jobs: a whole number of at least 1.
bool parseJobs(std::string_view text, int& jobs) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1) return false;
    jobs = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a closed standard descriptor must not
    // become a result file.
    if (!emass::cli::openClosedStandardDescriptors()) return emass::kExitInternal;

    // SIGINT, SIGTERM and SIGHUP end the program, but never in the middle of
    // a result record.
    emass::signals::installTerminationHandlers();

    // Leading --jobs N (or --jobs=N, -j N) and --details FILE belong to the
    // dialogue run.
    int jobs = emass::defaultJobCount();
    bool jobsGiven = false;
    std::optional<std::string> details;
    int next = 1;
    while (next < argc) {
        const std::string_view arg = argv[next];
        std::string_view value;
        if (arg == "--details") {
            if (next + 1 >= argc || argv[next + 1][0] == '\0') {
                std::cerr << "emass: --details needs a file name\n" << kUsage;
                return emass::kExitUsage;
            }
            details = argv[next + 1];
            next += 2;
            continue;
        }
        if (arg == "--jobs" || arg == "-j") {
            if (next + 1 >= argc) {
                std::cerr << "emass: " << arg << " needs a number of threads\n" << kUsage;
                return emass::kExitUsage;
            }
            value = argv[next + 1];
            next += 2;
        } else if (arg.substr(0, 7) == "--jobs=") {
            value = arg.substr(7);
            next += 1;
        } else {
            break;
        }
        if (!parseJobs(value, jobs)) {
            std::cerr << "emass: --jobs takes a whole number of at least 1, not \"" << value << "\"\n" << kUsage;
            return emass::kExitUsage;
        }
        jobsGiven = true;
    }

    if (next < argc) {
        const std::string_view tool = argv[next];
        if (tool.substr(0, 1) == "-" && tool != "--help" && tool != "-h") {
            std::cerr << "emass: unknown option \"" << tool << "\" of the dialogue\n" << kUsage;
            return emass::kExitUsage;
        }
        if (jobsGiven) {
            std::cerr << "emass: --jobs before a tool has no meaning (emass run takes its own --jobs)\n" << kUsage;
            return emass::kExitUsage;
        }
        if (details) {
            std::cerr << "emass: --details before a tool has no meaning (emass run takes its own --details)\n"
                      << kUsage;
            return emass::kExitUsage;
        }
        if (tool == "run") {
            std::ios::sync_with_stdio(false);
            std::cout.exceptions(std::ios::badbit);  // a failed console write ends the run
            emass::RunEnvironment env;
            env.errorsIsTerminal = isatty(2) == 1;
#ifdef EMASS_WITH_MPI
            return emass::mpi::runRunCommandMpi(argc, argv, std::cout, std::cerr, emass::standardNucleusMethods(),
                                                env);
#else
            return emass::runRunCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr,
                                        emass::standardNucleusMethods(), env);
#endif
        }
        // The tools' standard output is checked as the run's is.
        if (tool == "levels") {
            return emass::consoleCheckedStatus(emass::runLevelsTool(argc - 1, argv + 1, std::cout, std::cerr),
                                               std::cout, std::cerr);
        }
        if (tool == "derive" || tool == "stats" || tool == "correct") {
            const std::vector<std::string> args(argv + next + 1, argv + argc);
            const int status = tool == "derive"  ? emass::runDeriveCommand(args, std::cout, std::cerr)
                               : tool == "stats" ? emass::runStatsCommand(args, std::cout, std::cerr)
                                                 : emass::runCorrectCommand(args, std::cout, std::cerr);
            return emass::consoleCheckedStatus(status, std::cout, std::cerr);
        }
        if (tool == "fit") {
            return emass::runFitCommand(std::vector<std::string>(argv + next + 1, argv + argc), std::cout, std::cerr);
        }
        if (tool == "--help" || tool == "-h") {
            std::cout << kUsage;
            return emass::consoleCheckedStatus(0, std::cout, std::cerr);
        }
        std::cerr << "emass: unknown tool \"" << tool << "\"\n" << kUsage;
        return emass::kExitUsage;
    }
    std::ios::sync_with_stdio(false);
    std::cout.exceptions(std::ios::badbit);  // a failed console write ends the run
    return emass::runWithExitStatus(
        [jobs, &details] {
            emass::runProgram(std::cin, std::cout, ".", emass::standardNucleusMethods(), jobs, std::cerr, details);
        },
        std::cout, std::cerr);
}

#pragma once
// `emass run`: the run of the dialogue with its answers as options, for
// unattended batch jobs. The nuclei are fixed before the first one is
// computed (so that a run can show its progress, be resumed and be spread
// over processes); every nucleus's console text and records are handed out
// in loop order, so the files and the console are those of the dialogue.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/run_options.hpp"
#include "core/errors.hpp"
#include "program/mass_table.hpp"
#include "program/nucleus_loop.hpp"
#include "program/run_settings.hpp"

namespace emass {

// The settings of the dialogue from the options; reads the parameter file of
// the set USER (ReadError when it is missing or unreadable).
RunSettings settingsFromOptions(const RunOptions& options);

// The nuclei of the run in the order of the nucleus loop, with their
// experimental values. `askedRange` is the mass-number range the dialogue
// would read (Zmin equal to Zmax). A mass-table read error ends the list at
// the nucleus where the loop would meet it: `error` then holds it and the
// run raises it once every nucleus before it is written.
struct RunPlan {
    std::vector<NucleusInput> nuclei;
    std::optional<ReadError> error;
};
RunPlan planNuclei(const RunSettings& settings, std::optional<MassNumberRange> askedRange,
                   const MassTable& massTable);

// What one nucleus adds to the result files.
struct NucleusRecords {
    std::string row;       // its row of EMASS.DAT
    std::string pesBlock;  // its block of PES.DAT (empty without the scan)
    std::string details;   // its row of the details file (empty without --details)
};

// How the computation of one nucleus ended: its console text and records
// (complete, or up to the point where it stopped: the row is there when the
// stop came in the surface scan) and, when it stopped, the stop text or the
// message of an unexpected failure.
struct NucleusOutcome {
    std::string console;
    NucleusRecords records;
    std::optional<std::string> stopText;
    std::optional<std::string> failure;
};

// Computes one nucleus with `methods` (and, with the surface scan, its
// block), catching the ways it can end. `quiet` (--quiet) leaves out the
// console lines of the energy evaluations and of the searches; the summary,
// the surface's mean energy and the records of the microscopic part
// (explanations before a stop, non-convergence) stay.
// With `details`, the parts of its energy at the equilibrium shape too.
NucleusOutcome computeNucleusOutcome(const RunSettings& settings, const NucleusInput& nucleus,
                                     const NucleusMethods& methods, bool quiet, bool details = false);

// Seconds since some fixed start; the progress line's clock.
using SecondsClock = std::function<double()>;
SecondsClock steadySecondsClock();

// What the program's entry knows of its surroundings.
struct RunEnvironment {
    bool errorsIsTerminal = false;  // standard error is a terminal: show the progress line
    SecondsClock clock = steadySecondsClock();
};

// A prepared run: the options, the settings and the nuclei.
struct BatchRun {
    RunOptions options;
    RunSettings settings;
    RunPlan plan;
};
// Reads the inputs (parameter file, mass table) and fixes the nuclei.
BatchRun prepareBatchRun(const RunOptions& options);

// Receives the outcomes of a run in loop order and writes them: console
// text, rows and blocks (flushed at once), the progress line; a stop or a
// failure is raised after the console text of its nucleus, with the nucleus
// named on `errors`. Opening it creates the result files, or, for --resume,
// checks and trims the existing ones.
class OrderedOutput {
public:
    OrderedOutput(const BatchRun& run, std::ostream& console, std::ostream& errors, const RunEnvironment& env);
    ~OrderedOutput();
    OrderedOutput(const OrderedOutput&) = delete;
    OrderedOutput& operator=(const OrderedOutput&) = delete;

    // The first nucleus still to be computed (after those kept by --resume).
    std::size_t firstToCompute() const;
    // Marks nucleus `index` as being computed (for the progress line).
    void started(std::size_t index);
    // The outcome of the next nucleus in loop order.
    void deliver(std::size_t index, const NucleusOutcome& outcome);
    // After the last nucleus: raises the mass-table error the loop met, if any.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Computes the nuclei still to be computed with `jobs` threads, each taking
// the next nucleus as it becomes free, and hands every outcome to `output`
// in loop order from the calling thread. A stop or a failure ends the taking
// of nuclei; it is raised once the nuclei before it are written.
void computeInThreads(const BatchRun& run, OrderedOutput& output, const NucleusMethods& methods, int jobs);

// `emass run ARGS`: parses the options (usage errors: a message and the
// usage on `errors`, kExitUsage), runs, and returns the exit status as the
// dialogue's run would end.
int runRunCommand(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
                  const NucleusMethods& methods, const RunEnvironment& env);

}  // namespace emass

#pragma once
// The one run of the program: the dialogue, `emass run` and the ranks of an
// MPI job all run their nuclei through runNuclei. The nuclei are fixed
// before the first one is computed, so that the run can show its progress,
// be resumed and be spread over processes. Every nucleus's console text and
// records are written in loop order, so the files and the console do not
// depend on how many threads or processes compute them.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "io/output_files.hpp"
#include "program/compute_nucleus.hpp"
#include "program/mass_table.hpp"
#include "program/nucleus_loop.hpp"
#include "program/run_settings.hpp"
#include "runtime/ordered_executor.hpp"
#include "runtime/progress.hpp"
#include "runtime/run_lock.hpp"

namespace emass {

// Who started the run, which decides how it speaks.
// - Command (`emass run`): every nucleus written whole once it is complete,
//   a progress line on a terminal, messages starting "emass run:", the
//   nucleus of a stop named, files named by their paths.
// - Dialogue: the console and the records written as they come (with one
//   job each trace line as it is computed), no progress line (it would cut
//   into the streamed lines), messages starting "emass:", a stop ended by
//   its stop text alone, files named in the working directory.
enum class RunFrontEnd { Command, Dialogue };

// A prepared run: the settings, the nuclei, and how it is written.
struct BatchRun {
    RunSettings settings;
    RunPlan plan;
    std::string outputDir = ".";  // EMASS.DAT (and PES.DAT) go here; made when missing
    std::string massTable;        // the mass table read, whose digest the settings side file keeps
    std::string massTableDigest;  // the SHA-256 of the bytes read (readRunMassTable)
    std::optional<std::string> inputKr;  // the parameter file of the set USER, read
    bool estimates = false;       // its estimated masses taken as experimental
    bool resume = false;          // continue the files found there
    bool quiet = false;           // no trace or search lines on the console
    // The details file (a path as given), written beside the result files
    // and continued with them; settings.details is set with it.
    std::optional<std::string> details;
    RunFrontEnd frontEnd = RunFrontEnd::Command;
    // The run ends before its first nucleus (the dialogue's KEY above 2):
    // EMASS.DAT (and the details file) are created empty, the settings of
    // the results they held are removed, and nothing else is written.
    bool emptyTable = false;
};

// The mass table of a run, read once: the table and the SHA-256 of the
// bytes read (kept in the settings side file). Messages name it `shown`.
struct RunMassTable {
    MassTable table;
    std::string digest;
};
RunMassTable readRunMassTable(const std::string& path, const std::string& shown, bool estimates);

// The files a run reads, with their roles ("the mass table"): no result
// file may be written onto one of them.
std::vector<std::pair<std::string, std::string>> runInputs(const BatchRun& run);

// The output folder of a run locked, from before the run reads or writes
// anything there until its files are closed: the result files checked by
// checkRunFiles first (WriteError for a details file that is an input or
// another result file, RunLockedError for one another run writes), then the
// folder made when it is missing, its lock taken (RunLockedError when
// another run holds it), the folder of the details file made and the file
// checked by checkCanWrite. The dialogue takes it before its first prompt,
// `emass run` once its inputs are read. When the run is refused before it
// writes its files (the lock is dropped without keep()), the folders it made
// and the lock file it created are removed again.
class OutputFolderLock {
public:
    OutputFolderLock(const std::string& outputDir, const std::optional<std::string>& details,
                     const std::vector<std::pair<std::string, std::string>>& inputs);

    // The run has its files: what was made for it stays.
    void keep() const { made_->keep(); }

private:
    std::optional<RunLock> lock_;
    std::unique_ptr<io::MadePaths> made_;  // destroyed before the lock is given back
};

// Receives what the nuclei of a run produce, in loop order, and writes each
// nucleus when it is complete: console text, row and block (flushed at
// once), the progress line; a stop or a failure is raised after the console
// text of its nucleus, with the nucleus named on `errors`. In the dialogue's
// run every piece is written as it comes instead. Opening it (with the
// output folder locked) takes the lock of the details file, then keeps the
// settings beside the results and creates the result files (and the
// details file) with their headers, or, for a resumed run, checks the
// settings kept there and checks and trims the existing files. Every field
// written as asterisks is named on `errors`.
class BatchOutput : public NucleusSink {
public:
    BatchOutput(const BatchRun& run, const OutputFolderLock& locked, std::ostream& console, std::ostream& errors,
                const RunEnvironment& env);
    ~BatchOutput() override;
    BatchOutput(const BatchOutput&) = delete;
    BatchOutput& operator=(const BatchOutput&) = delete;

    // The first nucleus still to be computed (after those kept by a resume).
    std::size_t firstToCompute() const;

    void started(std::size_t index) override;
    std::ostream& console() override;
    void resultRow(const std::string& row) override;
    void detailsRow(const std::string& row) override;
    void surfaceText(const std::string& text) override;
    void overflowNote(const std::string& notes) override;
    void finished(std::size_t index, const std::exception_ptr& error) override;

    // After the last nucleus: says so on `errors` when the range held no
    // nucleus.
    void finish();

private:
    struct State;
    static void writeHeader(State& s);
    std::unique_ptr<State> state_;
};

// How the nuclei of a run still to be computed are computed and handed to
// its output: in this process, or over the ranks of an MPI job.
using ComputeNuclei = std::function<void(BatchOutput& output)>;

// In this process, with `jobs` threads (in the calling thread with 1),
// every nucleus split into its parts.
ComputeNuclei computeInProcess(const BatchRun& run, const NucleusMethods& methods, int jobs);

// The run: opens its output (BatchOutput), computes the nuclei with
// `compute`, and ends it (BatchOutput::finish). `locked` is the lock of
// the run's output folder, held by the caller.
void runNuclei(const BatchRun& run, const OutputFolderLock& locked, std::ostream& console, std::ostream& errors,
               const RunEnvironment& env, const ComputeNuclei& compute);

}  // namespace emass

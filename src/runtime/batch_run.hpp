#pragma once
// A run whose nuclei are fixed before the first one is computed (`emass
// run`, also over the ranks of an MPI job), so that it can show its
// progress, be resumed and be spread over processes. Every nucleus's console
// text and records are written in loop order, so the files and the console
// are those of the dialogue with the same answers.
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "program/compute_nucleus.hpp"
#include "program/nucleus_loop.hpp"
#include "program/run_settings.hpp"
#include "runtime/ordered_executor.hpp"
#include "runtime/progress.hpp"

namespace emass {

// A prepared run: the settings, the nuclei, and how it is written.
struct BatchRun {
    RunSettings settings;
    RunPlan plan;
    std::string outputDir = ".";  // EMASS.DAT (and PES.DAT) go here; made when missing
    std::string massTable;        // the mass table read, whose digest the settings side file keeps
    std::string massTableDigest;  // the SHA-256 of the bytes read (empty: the file is read again for it)
    std::optional<std::string> inputKr;  // the parameter file of the set USER, read
    bool estimates = false;       // its estimated masses taken as experimental
    bool resume = false;          // continue the files found there
    bool quiet = false;           // no trace or search lines on the console
    // The details file (a path as given), written beside the result files
    // and continued with them; settings.details is set with it.
    std::optional<std::string> details;
};

// Receives what the nuclei of a run produce, in loop order, and writes each
// nucleus when it is complete: console text, row and block (flushed at
// once), the progress line; a stop or a failure is raised after the console
// text of its nucleus, with the nucleus named on `errors`. Opening it takes
// the lock of the output folder (RunLockedError when another run holds it),
// refuses a details file that cannot be written, then keeps the settings
// beside the results and creates the result files (and the details file),
// or, for a resumed run, checks the settings kept there and checks and trims
// the existing files. Every field written as asterisks is named on `errors`.
class BatchOutput : public NucleusSink {
public:
    BatchOutput(const BatchRun& run, std::ostream& console, std::ostream& errors, const RunEnvironment& env);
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

    // After the last nucleus: raises the mass-table error the loop met, if
    // any, and says so on `errors` when the range held no nucleus.
    void finish();

private:
    struct State;
    static void writeHeader(State& s);
    std::unique_ptr<State> state_;
};

// Computes the nuclei of `run` still to be computed with `jobs` threads (in
// the calling thread with 1), splitting every nucleus into its parts, and
// writes them through `output`; then output.finish().
void computeBatch(const BatchRun& run, BatchOutput& output, const NucleusMethods& methods, int jobs);

}  // namespace emass

#include "runtime/dialogue_run.hpp"

#include <cstddef>
#include <exception>
#include <optional>

#include "core/file_names.hpp"
#include "program/dialogue.hpp"
#include "program/field_overflow.hpp"
#include "program/nucleus_details.hpp"
#include "program/nucleus_loop.hpp"
#include "program/range_limits.hpp"
#include "runtime/ordered_executor.hpp"
#include "runtime/result_files.hpp"
#include "runtime/resume.hpp"
#include "runtime/run_lock.hpp"

namespace emass {
namespace {

// The dialogue's output: the console as it comes, rows and scan rows into
// their files at once; the first stop or failure ends the run.
class DialogueSink : public NucleusSink {
public:
    DialogueSink(std::ostream& console, ResultFiles& files, std::ostream& errors)
        : console_(console), files_(files), notes_(errors) {}
    std::ostream& console() override { return console_; }
    void resultRow(const std::string& row) override { files_.writeTable(row); }
    void detailsRow(const std::string& row) override { files_.writeDetails(row); }
    void surfaceText(const std::string& text) override { files_.writeSurface(text); }
    void overflowNote(const std::string& notes) override {
        console_.flush();  // the note follows the console text before it
        notes_.write(notes);
    }
    void finished(std::size_t, const std::exception_ptr& error) override {
        notes_.nucleusEnds();
        console_.flush();
        if (error) std::rethrow_exception(error);
    }

private:
    std::ostream& console_;
    ResultFiles& files_;
    OverflowNotes notes_;
};

}  // namespace

std::size_t runNucleusLoop(const RunSettings& settings, const MassTable& massTable, ResultFiles& files,
                           io::FreeFormReader& console, std::ostream& consoleOut, const NucleusMethods& methods,
                           int jobs, std::ostream& errors) {
    DialogueSink sink(consoleOut, files, errors);
    OrderedExecutor executor(settings, methods, false, sink, ExecutorOptions{jobs > 1 ? jobs : 0, true, 0});
    std::size_t next = 0;
    auto askRange = [&](double Z) {
        if (settings.Amin && settings.Amax) return MassNumberRange{*settings.Amin, *settings.Amax};
        // The question follows everything the nuclei before it write.
        executor.drain();
        return askMassNumberRange(console, consoleOut, Z);
    };
    try {
        walkNuclei(settings, massTable, askRange, [&](const NucleusInput& n) {
            // After a failed nucleus the run ends where a one-thread run ends.
            if (!executor.add(next++, n)) executor.drain();
        });
    } catch (...) {
        // A one-thread run would have finished the nuclei before the failure
        // (or stopped in one of them) before it came; a failure of a nucleus
        // itself is thrown again by drain().
        executor.drain();
        throw;
    }
    executor.drain();
    return next;
}

void runProgram(std::istream& in, std::ostream& console, const std::filesystem::path& workDir,
                const NucleusMethods& methods, int jobs, std::ostream& errors,
                const std::optional<std::string>& details) {
    // One run at a time in the folder; a second one is refused before its
    // first prompt. The lock is held until the files are closed.
    const RunLock lock(workDir);
    // A details file that cannot be written, or that is an input or another
    // result file, is refused before the first prompt too; it is locked as
    // the folder is, and created with the other result files.
    checkRunFiles(workDir, details,
                  {{(workDir / kMassTableFile).string(), "the mass table"},
                   {(workDir / kUserParametersFile).string(), "the parameter file of the set USER"}});
    io::FreeFormReader answers(in, "console");
    FolderResultFiles files(workDir, FolderResultFiles::Naming::WorkingDirectory);
    std::optional<DialogueRun> run = runDialogue(answers, console, workDir, files);
    std::optional<RunLock> detailsLock;
    if (details) {
        detailsLock.emplace(RunLock::ofFile(*details));
        files.createDetails(*details);
    }
    if (!run) return;  // the details file is left empty, as EMASS.DAT is
    if (details) {
        run->settings.details = true;
        files.writeDetails(detailsFileHeader(run->settings));
    }
    // Every field of the files and the console written as asterisks is
    // named on `errors`; the header is already written.
    errors << headerOverflowNotes(run->settings.setLabel, run->settings.params);
    errors.flush();
    const std::size_t nuclei = runNucleusLoop(run->settings, run->massTable, files, answers, console, methods, jobs, errors);
    console.flush();
    if (nuclei == 0) {
        // Not an error (the run did what it was asked), but worth a word.
        errors << "emass: the range holds no nucleus to compute: " << emptyRangeReason(run->settings) << "; "
               << kResultTableFile << " holds its header only\n";
        errors.flush();
    }
}

}  // namespace emass

#include "runtime/dialogue_run.hpp"

#include <cstddef>
#include <exception>
#include <optional>

#include "program/dialogue.hpp"
#include "program/nucleus_details.hpp"
#include "program/nucleus_loop.hpp"
#include "runtime/ordered_executor.hpp"
#include "runtime/result_files.hpp"

namespace emass {
namespace {

// The dialogue's output: the console as it comes, rows and scan rows into
// their files at once; the first stop or failure ends the run.
class DialogueSink : public NucleusSink {
public:
    DialogueSink(std::ostream& console, ResultFiles& files) : console_(console), files_(files) {}
    std::ostream& console() override { return console_; }
    void resultRow(const std::string& row) override { files_.writeTable(row); }
    void detailsRow(const std::string& row) override { files_.writeDetails(row); }
    void surfaceText(const std::string& text) override { files_.writeSurface(text); }
    void finished(std::size_t, const std::exception_ptr& error) override {
        console_.flush();
        if (error) std::rethrow_exception(error);
    }

private:
    std::ostream& console_;
    ResultFiles& files_;
};

}  // namespace

void runNucleusLoop(const RunSettings& settings, const MassTable& massTable, ResultFiles& files,
                    io::FreeFormReader& console, std::ostream& consoleOut, const NucleusMethods& methods,
                    int jobs) {
    DialogueSink sink(consoleOut, files);
    OrderedExecutor executor(settings, methods, false, sink, ExecutorOptions{jobs > 1 ? jobs : 0, true, 0});
    std::size_t next = 0;
    auto askRange = [&](double Z) {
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
}

void runProgram(std::istream& in, std::ostream& console, const std::filesystem::path& workDir,
                const NucleusMethods& methods, int jobs, const std::optional<std::string>& details) {
    io::FreeFormReader answers(in, "console");
    FolderResultFiles files(workDir, FolderResultFiles::Naming::WorkingDirectory);
    // Created before the first question, as EMASS.DAT is; its header follows
    // once the dialogue has fixed the set.
    if (details) files.createDetails(*details);
    std::optional<DialogueRun> run = runDialogue(answers, console, workDir, files);
    if (!run) return;
    if (details) {
        run->settings.details = true;
        files.writeDetails(detailsFileHeader(run->settings));
    }
    runNucleusLoop(run->settings, run->massTable, files, answers, console, methods, jobs);
}

}  // namespace emass

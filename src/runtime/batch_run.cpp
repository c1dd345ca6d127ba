#include "runtime/batch_run.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/errors.hpp"
#include "core/file_names.hpp"
#include "io/message_text.hpp"
#include "io/output_files.hpp"
#include "program/field_overflow.hpp"
#include "program/nucleus_details.hpp"
#include "program/range_limits.hpp"
#include "program/result_records.hpp"
#include "runtime/result_files.hpp"
#include "runtime/resume.hpp"
#include "runtime/run_lock.hpp"
#include "runtime/run_record.hpp"

namespace emass {
namespace {

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (std::filesystem::exists(path)) throw ReadError(path.string(), "cannot be read");
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void trimFile(const std::filesystem::path& path, std::size_t length) {
    std::error_code ec;
    std::filesystem::resize_file(path, length, ec);
    if (ec) throw WriteError(path.string(), "cannot be shortened to its complete part: " + ec.message());
}

}  // namespace

RunMassTable readRunMassTable(const std::string& path, const std::string& shown, bool estimates) {
    // Read once: a table given through a pipe has the digest of what was read.
    const std::string text = MassTable::readFile(path, shown);
    return RunMassTable{MassTable(text, shown, estimates), textDigest(text)};
}

std::vector<std::pair<std::string, std::string>> runInputs(const BatchRun& run) {
    std::vector<std::pair<std::string, std::string>> inputs = {{run.massTable, "the mass table"}};
    if (run.inputKr) inputs.emplace_back(*run.inputKr, "the parameter file of the set USER");
    return inputs;
}

OutputFolderLock::OutputFolderLock(const std::string& outputDir, const std::optional<std::string>& details,
                                   const std::vector<std::pair<std::string, std::string>>& inputs)
    : made_(std::make_unique<io::MadePaths>()) {
    // No result file onto an input or onto another result file, none in
    // place of a special file or into another run's files: all checked
    // before a folder is made.
    checkRunFiles(outputDir, details, inputs);
    // One run at a time writes in the folder; a second one is refused here,
    // before it reads or writes anything in it.
    made_->folders(io::makeFolders(outputDir, "--output-dir"));
    const std::filesystem::path folder = io::reachablePath(outputDir);
    lock_.emplace(folder);
    if (lock_->created()) made_->file(folder / runLockFileName);
    if (details) {
        const std::filesystem::path path = io::reachablePath(*details);
        if (path.has_parent_path()) made_->folders(io::makeFolders(path.parent_path(), "the folder of the details file"));
        checkCanWrite(path);
    }
}

struct BatchOutput::State {
    State(const BatchRun& r, std::ostream& c, std::ostream& e, const RunEnvironment& en)
        : run(r), console(c), errors(e), env(en),
          files(io::reachablePath(r.outputDir), r.frontEnd == RunFrontEnd::Dialogue ? FolderResultFiles::Naming::WorkingDirectory
                                                                 : FolderResultFiles::Naming::Path),
          notes(e) {}
    const BatchRun& run;
    std::ostream& console;
    std::ostream& errors;
    RunEnvironment env;
    bool asComputed() const { return run.frontEnd == RunFrontEnd::Dialogue; }
    const char* prefix() const { return asComputed() ? "emass" : "emass run"; }
    // The details file where its path leads once its folders are made.
    std::filesystem::path details;
    // The result files locked as the folder is, wherever they are.
    std::optional<RunLock> tableLock, surfaceLock, detailsLock;
    FolderResultFiles files;
    OverflowNotes notes;  // on fields written as asterisks
    std::size_t next = 0;
    std::optional<ProgressLine> progress;
    CollectedOutput current;  // what the nucleus being written has produced so far
};

// The header of EMASS.DAT, and the notes on its fields written as asterisks.
void BatchOutput::writeHeader(State& s) {
    s.files.writeTable(expectedResultHeader(s.run.settings));
    s.notes.write(headerOverflowNotes(s.run.settings.setLabel, s.run.settings.params));
    s.notes.nucleusEnds();
}

BatchOutput::BatchOutput(const BatchRun& run, const OutputFolderLock& locked, std::ostream& console, std::ostream& errors,
                         const RunEnvironment& env)
    : state_(std::make_unique<State>(run, console, errors, env)) {
    State& s = *state_;
    if (run.details) s.details = io::reachablePath(*run.details);
    const bool pes = run.settings.pesScan;
    // The files this run creates, removed again when it is refused before
    // its first nucleus.
    io::MadePaths made;
    // Each result file locked before it is read, shortened or created
    // afresh; whether it was there before.
    const auto lockFile = [&](std::optional<RunLock>& lock, const std::filesystem::path& path) {
        lock.emplace(RunLock::ofFile(path));
        if (lock->created()) made.file(path);
        return !lock->created();
    };
    const bool tableExisted = lockFile(s.tableLock, s.files.tablePath());
    const bool surfaceExisted = pes && lockFile(s.surfaceLock, s.files.surfacePath());
    const bool detailsExisted = run.details && lockFile(s.detailsLock, s.details);
    const auto readIf = [](bool existed, const std::filesystem::path& path) {
        return existed ? readWholeFile(path) : std::nullopt;
    };
    const std::filesystem::path recordPath = s.files.folder() / runRecordFileName;
    std::error_code noRecord;
    if (!std::filesystem::exists(std::filesystem::symlink_status(recordPath, noRecord))) made.file(recordPath);
    if (run.emptyTable) {
        s.files.createTable();
        removeRunRecord(s.files.folder());
        if (run.details) s.files.createDetails(s.details);
        made.keep();
        locked.keep();
        return;
    }
    // The mass table as it was given (the dialogue's by its name in the
    // working directory); only its digest is compared by --resume.
    const std::string tableName =
        s.asComputed() ? std::filesystem::path(run.massTable).filename().string() : run.massTable;
    const std::string record = runRecordText(run.settings, tableName, run.massTableDigest, run.estimates);
    // A file of the folder that a resumed run refuses, named with its folder.
    const auto inFolder = [&](const auto& check) {
        try {
            return check();
        } catch (const ReadError& e) {
            if (s.asComputed()) throw;
            for (const char* name : {kResultTableFile, kSurfaceScanFile, kRunSettingsFile}) {
                if (e.source() == name) throw ReadError(io::escapedName((s.files.folder() / name).string()), e.message());
            }
            throw;
        }
    };

    if (run.resume) {
        const std::optional<std::string> emassText = readIf(tableExisted, s.files.tablePath());
        if (emassText) {
            // The exact settings of the results, when the run that wrote
            // them kept them; else only the header can be compared.
            if (const std::optional<std::string> recorded =
                    inFolder([&] { return readRunRecord(s.files.folder()); })) {
                inFolder([&] { checkRunRecord(*recorded, record); });
            } else {
                errors << "emass run: warning: " << (s.files.folder() / runRecordFileName).string()
                       << " is missing (results of an older version?): only the header of " << kResultTableFile
                       << " is compared, and settings that print alike in it cannot be told apart\n";
            }
        }
        const std::optional<std::string> pesText = readIf(surfaceExisted, s.files.surfacePath());
        const ResumeScan scan =
            inFolder([&] { return scanForResume(run.settings, run.plan.nuclei, emassText, pesText); });
        // The details must hold the rows of the nuclei kept; checked before
        // any file is shortened.
        std::optional<std::size_t> detailsKept;
        if (run.details) {
            detailsKept = detailsBytesToKeep(run.settings, run.plan.nuclei, scan.keptNuclei,
                                             readIf(detailsExisted, s.details), *run.details);
        }
        // Every check is passed: a run with nothing to resume keeps its
        // settings as a fresh one does, the files are cut to what is kept.
        if (emassText) {
            trimFile(s.files.tablePath(), scan.emassBytes);
        } else {
            writeRunRecord(s.files.folder(), record);
        }
        if (pesText) trimFile(s.files.surfacePath(), scan.pesBytes);
        s.files.continueTable();
        if (pes) s.files.continueSurface();
        if (!scan.headerWritten) writeHeader(s);
        s.next = scan.keptNuclei;
        if (run.details) {
            if (detailsKept) {
                trimFile(s.details, *detailsKept);
                s.files.continueDetails(s.details);
            } else {
                s.files.createDetails(s.details);
                s.files.writeDetails(detailsFileHeader(run.settings));
            }
        }

        std::string note = "emass run: ";
        if (!emassText) {
            note += "nothing to resume in " + run.outputDir + " (no " + kResultTableFile + "), starting afresh";
        } else {
            note += "resuming: " + std::to_string(scan.keptNuclei) + " of " +
                    std::to_string(run.plan.nuclei.size()) + " nuclei kept from " + kResultTableFile +
                    (pes ? std::string(" and ") + kSurfaceScanFile : std::string());
            if (scan.emassTrimmed) note += std::string(", the rest of ") + kResultTableFile + " dropped";
            if (scan.pesTrimmed) note += std::string(", the rest of ") + kSurfaceScanFile + " dropped";
        }
        errors << note << '\n';
        errors.flush();
    } else {
        writeRunRecord(s.files.folder(), record);
        s.files.createTable();
        if (pes) s.files.createSurface();
        writeHeader(s);
        if (run.details) {
            s.files.createDetails(s.details);
            s.files.writeDetails(detailsFileHeader(run.settings));
        }
    }
    // The files are there with their headers: the run has begun.
    made.keep();
    locked.keep();
    if (env.errorsIsTerminal && !s.asComputed()) {
        s.progress.emplace(&errors, run.plan.nuclei.size(), s.next, env.clock);
        s.progress->draw();
    }
}

BatchOutput::~BatchOutput() {
    if (state_->progress) state_->progress->clear();
}

std::size_t BatchOutput::firstToCompute() const { return state_->next; }

void BatchOutput::started(std::size_t index) {
    if (state_->progress && index < state_->run.plan.nuclei.size()) {
        const NucleusInput& n = state_->run.plan.nuclei[index];
        state_->progress->started(truncatedForPrinting(n.A), truncatedForPrinting(n.Z));
    }
}

// In the dialogue's run each piece goes out as it comes; otherwise the
// pieces of a nucleus are collected and written by finished().
std::ostream& BatchOutput::console() {
    return state_->asComputed() ? state_->console : state_->current.console();
}

void BatchOutput::resultRow(const std::string& row) {
    if (state_->asComputed()) state_->files.writeTable(row);
    else state_->current.resultRow(row);
}

void BatchOutput::detailsRow(const std::string& row) {
    if (state_->asComputed()) state_->files.writeDetails(row);
    else state_->current.detailsRow(row);
}

void BatchOutput::surfaceText(const std::string& text) {
    if (state_->asComputed()) state_->files.writeSurface(text);
    else state_->current.surfaceText(text);
}

void BatchOutput::overflowNote(const std::string& notes) {
    if (!state_->asComputed()) return state_->current.overflowNote(notes);
    state_->console.flush();  // the note follows the console text before it
    state_->notes.write(notes);
}

void BatchOutput::finished(std::size_t index, const std::exception_ptr& error) {
    State& s = *state_;
    if (index != s.next || index >= s.run.plan.nuclei.size()) {
        throw std::logic_error("BatchOutput: nucleus " + std::to_string(index) + " written out of order");
    }
    if (s.asComputed()) {
        // Everything of the nucleus is written; a stop or failure ends the
        // run as it came.
        s.notes.nucleusEnds();
        s.console.flush();
        if (error) std::rethrow_exception(error);
        ++s.next;
        return;
    }
    const NucleusTexts texts = s.current.texts();
    s.current = CollectedOutput();
    const NucleusInput& n = s.run.plan.nuclei[index];
    if (s.progress) s.progress->clear();
    s.console << texts.console;
    s.console.flush();
    s.notes.write(texts.notes);
    s.notes.nucleusEnds();
    // What the nucleus wrote before it stopped stays, as in the dialogue: its
    // row when the stop came in the surface scan, and the scan's rows so far.
    // The details row goes first (see computeNucleus).
    if (!texts.details.empty()) s.files.writeDetails(texts.details);
    if (!texts.row.empty()) s.files.writeTable(texts.row);
    if (s.run.settings.pesScan && !texts.pesBlock.empty()) s.files.writeSurface(texts.pesBlock);
    if (error) {
        const std::optional<std::string> stopText = stopTextOf(error);
        s.errors << "emass run: the calculation of " << nucleusName(n) << " stopped"
                 << (stopText ? " with " + *stopText : std::string()) << "; " << kResultTableFile
                 << " holds the rows of the " << (index + (texts.row.empty() ? 0 : 1))
                 << " nuclei before the stop\n";
        s.errors.flush();
        if (stopText) throw StopError(*stopText);
        throw std::runtime_error(failureTextOf(error));
    }
    ++s.next;
    if (s.progress) s.progress->finished();
    if (s.env.nucleusWritten) s.env.nucleusWritten(index);
}

void BatchOutput::finish() {
    State& s = *state_;
    if (s.progress) s.progress->clear();
    if (s.run.emptyTable) return;
    s.console.flush();
    if (s.run.plan.nuclei.empty()) {
        // Not an error (the run did what it was asked), but worth a word.
        s.errors << s.prefix() << ": the range holds no nucleus to compute: " << emptyRangeReason(s.run.settings)
                 << "; " << kResultTableFile << " holds its header only\n";
        s.errors.flush();
    }
}

ComputeNuclei computeInProcess(const BatchRun& run, const NucleusMethods& methods, int jobs) {
    return [&run, &methods, jobs](BatchOutput& output) {
        OrderedExecutor executor(run.settings, methods, run.quiet, output,
                                 ExecutorOptions{jobs > 1 ? jobs : 0, true, 0});
        for (std::size_t i = output.firstToCompute(); i < run.plan.nuclei.size(); ++i) {
            if (!executor.add(i, run.plan.nuclei[i])) break;  // a nucleus before it failed
        }
        executor.drain();
    };
}

void runNuclei(const BatchRun& run, const OutputFolderLock& locked, std::ostream& console, std::ostream& errors,
               const RunEnvironment& env, const ComputeNuclei& compute) {
    BatchOutput output(run, locked, console, errors, env);
    if (!run.emptyTable) compute(output);
    output.finish();
}

}  // namespace emass

#pragma once
// The result files of a run in a folder, EMASS.DAT and PES.DAT, and the
// details file of a run that writes one (a path of its own); the settings
// side file beside them is runtime/run_record's. Every write is flushed at
// once, so that
// what is written survives a run that is stopped, and a terminating signal
// that comes meanwhile takes effect after the flush (see runtime/signals.hpp),
// so that a file never ends in a partial record.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace emass {

class FolderResultFiles {
public:
    // How failures to create a file name it: the classic run names the file
    // and its working directory, `emass run` the path in its output folder.
    enum class Naming { WorkingDirectory, Path };

    FolderResultFiles(std::filesystem::path folder, Naming naming);

    // Creates EMASS.DAT or PES.DAT afresh (WriteError when it cannot be
    // created).
    void createTable();
    void createSurface();
    // Opens an existing file to continue it (a resumed run).
    void continueTable();
    void continueSurface();
    // The details file at `path` (used as given, not in the folder; failures
    // name it so): created afresh, or continued.
    void createDetails(const std::filesystem::path& path);
    void continueDetails(const std::filesystem::path& path);

    // Whole records, flushed at once (WriteError naming the file).
    void writeTable(const std::string& text);
    void writeSurface(const std::string& text);
    // std::logic_error when no details file is open.
    void writeDetails(const std::string& text);

    std::filesystem::path folder() const { return folder_; }
    std::filesystem::path tablePath() const;
    std::filesystem::path surfacePath() const;

private:
    void open(std::ofstream& file, const char* name, bool append);
    void openDetails(const std::filesystem::path& path, bool append);
    // A file of the folder as messages name it.
    std::string shown(const char* name) const;

    std::filesystem::path folder_;
    Naming naming_;
    std::ofstream table_;
    std::ofstream surface_;
    std::ofstream details_;
    std::string detailsName_;
};

// Throws WriteError naming `path` when the file could not be created or
// written: its folder does not exist or cannot be written, or the file is
// there but is a folder or cannot be written. Nothing is created or changed,
// so that a run can refuse a result file before it touches any.
void checkCanWrite(const std::filesystem::path& path);

// The files of a run in `folder`, checked before any folder is made or
// any file written, by the policy of io/output_files.hpp: the details file
// (when given) is not a special file or a link to nothing, nor EMASS.DAT,
// PES.DAT, EMASS.SETTINGS or EMASS.LOCK of the folder, nor an input, nor a
// file or in a folder another run is writing; no result file of the folder
// is an input. `inputs` are the files the run reads, with their roles ("the
// mass table"). Throws WriteError naming the file as the user gave it,
// RunLockedError.
void checkRunFiles(const std::filesystem::path& folder, const std::optional<std::string>& details,
                   const std::vector<std::pair<std::string, std::string>>& inputs);

// Writes `text` to an open result file and flushes it; a failed write throws
// WriteError naming `fileName`. A terminating signal waits for the flush.
void writeWholeRecords(std::ofstream& file, const char* fileName, const std::string& text);

}  // namespace emass

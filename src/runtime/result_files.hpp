#pragma once
// The result files of a run in a folder, EMASS.DAT and PES.DAT, and the
// details file of a run that writes one (a path of its own). Every write
// is flushed at once, so that what is written survives a run that is
// stopped, and a terminating signal that comes meanwhile takes effect after
// the flush (see runtime/signals.hpp), so that a file never ends in a
// partial record.
#include <filesystem>
#include <fstream>
#include <string>

#include "program/result_files.hpp"

namespace emass {

class FolderResultFiles : public ResultFiles {
public:
    // How failures to create a file name it: the classic run names the file
    // and its working directory, `emass run` the path in its output folder.
    enum class Naming { WorkingDirectory, Path };

    FolderResultFiles(std::filesystem::path folder, Naming naming);

    void createTable() override;
    void createSurface() override;
    // Opens an existing file to continue it (a resumed run).
    void continueTable();
    void continueSurface();
    // The details file at `path` (used as given, not in the folder; failures
    // name it so): created afresh, or continued.
    void createDetails(const std::filesystem::path& path);
    void continueDetails(const std::filesystem::path& path);

    void writeTable(const std::string& text) override;
    void writeSurface(const std::string& text) override;
    // std::logic_error when no details file is open.
    void writeDetails(const std::string& text) override;

    std::filesystem::path tablePath() const;
    std::filesystem::path surfacePath() const;

private:
    void open(std::ofstream& file, const char* name, bool append);
    void openDetails(const std::filesystem::path& path, bool append);

    std::filesystem::path folder_;
    Naming naming_;
    std::ofstream table_;
    std::ofstream surface_;
    std::ofstream details_;
    std::string detailsName_;
};

// Writes `text` to an open result file and flushes it; a failed write throws
// WriteError naming `fileName`. A terminating signal waits for the flush.
void writeWholeRecords(std::ofstream& file, const char* fileName, const std::string& text);

}  // namespace emass

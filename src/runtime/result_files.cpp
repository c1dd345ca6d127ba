/*
 * Opens the table, surface and details files of a run, either emptied or for appending, and passes
 * every record through writeWholeRecords. One of the create or continue methods must open a file
 * before its write method is used. checkCanWrite and checkRunFiles stand apart from the class:
 * they work on paths, not on streams, and throw when one cannot be used.
 */
#include "runtime/result_files.hpp"

#include "io/message_text.hpp"
#include "io/output_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "core/errors.hpp"
#include "core/file_names.hpp"
#include "runtime/signals.hpp"

namespace emass {

FolderResultFiles::FolderResultFiles(std::filesystem::path folder, Naming naming)
    : folder_(std::move(folder)), naming_(naming) {}

std::filesystem::path FolderResultFiles::tablePath() const { return folder_ / kResultTableFile; }
std::filesystem::path FolderResultFiles::surfacePath() const { return folder_ / kSurfaceScanFile; }

void FolderResultFiles::open(std::ofstream& file, const char* name, bool append) {
    const std::filesystem::path path = folder_ / name;
    // Cleared so that a value left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    file.open(path, std::ios::out | std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (file) return;
    if (naming_ == Naming::Path) throw WriteError(shown(name), "cannot be created" + errnoInParentheses());
    throw WriteError(name, "cannot be created in the working directory" + errnoInParentheses());
}

void FolderResultFiles::createTable() { open(table_, kResultTableFile, false); }
void FolderResultFiles::createSurface() { open(surface_, kSurfaceScanFile, false); }
void FolderResultFiles::continueTable() { open(table_, kResultTableFile, true); }
void FolderResultFiles::continueSurface() { open(surface_, kSurfaceScanFile, true); }

void FolderResultFiles::openDetails(const std::filesystem::path& path, bool append) {
    // Set before the open because both the failure below and every later writeDetails() name the
    // file by it.
    detailsName_ = io::escapedName(path.string());
    errno = 0;
    details_.open(path, std::ios::out | std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (details_) return;
    throw WriteError(detailsName_, "cannot be created" + errnoInParentheses());
}

void FolderResultFiles::createDetails(const std::filesystem::path& path) { openDetails(path, false); }
void FolderResultFiles::continueDetails(const std::filesystem::path& path) { openDetails(path, true); }

std::string FolderResultFiles::shown(const char* name) const {
    return naming_ == Naming::Path ? io::escapedName((folder_ / name).string()) : std::string(name);
}

void FolderResultFiles::writeTable(const std::string& text) {
    writeWholeRecords(table_, shown(kResultTableFile).c_str(), text);
}

void FolderResultFiles::writeSurface(const std::string& text) {
    writeWholeRecords(surface_, shown(kSurfaceScanFile).c_str(), text);
}

void FolderResultFiles::writeDetails(const std::string& text) {
    // The details file is optional, so a write without one is reported as a programming error and
    // not as a WriteError.
    if (!details_.is_open()) throw std::logic_error("FolderResultFiles: no details file is open");
    writeWholeRecords(details_, detailsName_.c_str(), text);
}

void checkCanWrite(const std::filesystem::path& path) {
    const std::string name = path.string();
    // What the system says when access() refuses.
    const auto refused = [&](const std::string& why) {
        // Takes the reason from errno, so it has to be called straight after the access() that
        // failed.
        throw WriteError(name, why + " (" + std::error_code(errno, std::generic_category()).message() + ")");
    };
    // With an error code, status() does not throw: a path that is missing or cannot be examined
    // counts as not existing, and its folder is checked instead.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status)) {
        if (std::filesystem::is_directory(status)) throw WriteError(name, "is a folder, not a file");
        if (::access(path.c_str(), W_OK) != 0) refused("cannot be written");
        return;
    }
    // A bare name such as EMASS.DAT has an empty parent path, which stands for the working
    // directory.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, ec)) {
        throw WriteError(name, "cannot be created: its folder " + folder.string() + " does not exist");
    }
    if (::access(folder.c_str(), W_OK) != 0) refused("cannot be created");
}

void checkRunFiles(const std::filesystem::path& folder, const std::optional<std::string>& details,
                   const std::vector<std::pair<std::string, std::string>>& inputs) {
    // The folder's own files are held by the run's own locks.
    io::CommandFiles files(folder);
    for (const auto& [path, role] : inputs) files.reads(path, role);
    // The settings and lock files are listed too, so that a details path naming one of them can be
    // refused.
    for (const char* name : {kResultTableFile, kSurfaceScanFile, kRunSettingsFile, kRunLockFile}) {
        files.writes((folder / name).string(), name);
    }
    if (details) files.writes(*details, "the details file");
}

void writeWholeRecords(std::ofstream& file, const char* fileName, const std::string& text) {
    // A terminating signal waits until the records are whole in the file.
    const signals::ResultWriteGuard whole;
    // The text may sit in the stream's buffer until the flush, so the state is tested only after
    // it; a full disk may show up no earlier.
    file << text;
    file.flush();
    if (!file) throw WriteError(fileName, "cannot be written");
}

}  // namespace emass

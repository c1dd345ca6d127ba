#include "io/output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/errors.hpp"
#include "io/message_text.hpp"

namespace emass::io {
namespace {

namespace fs = std::filesystem;

std::string systemReason(int e) { return std::error_code(e, std::generic_category()).message(); }

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

fs::path folderOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Writes all of `text` to the descriptor; false on any failure.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                            std::string()};
    }
    if (::stat(folderOf(path).c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                        path.filename().string()};
}

void refuseSpecialFile(const std::string& path, const std::string& role) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
    throw WriteError(escapedName(path), role + " is " + kindOf(st.st_mode) +
                                                      ", not a regular file; emass writes its results only into "
                                                      "regular files and never replaces another kind");
}

void CommandFiles::reads(const std::string& path, const std::string& role) {
    files_.push_back({path, role, fileIdentity(path), false});
    clash(files_.back());
}

void CommandFiles::writes(const std::string& path, const std::string& role) {
    refuseSpecialFile(path, role);
    files_.push_back({path, role, fileIdentity(path), true});
    clash(files_.back());
}

void CommandFiles::clash(const Named& added) {
    if (!added.id) return;
    for (std::size_t i = 0; i + 1 < files_.size(); ++i) {
        const Named& other = files_[i];
        if (!other.id || !(*other.id == *added.id) || (!other.output && !added.output)) continue;
        const Named& out = added.output ? added : other;
        const Named& with = added.output ? other : added;
        throw WriteError(escapedName(out.path),
                         out.role + " is the same file as " + with.role + " (" + escapedName(with.path) + ")" + (with.output ? "" : ", which this command reads") +
                             "; give each output a file of its own");
    }
}

std::vector<fs::path> makeFolders(const fs::path& folder, const std::string& role) {
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (fs::exists(st)) {
            if (!fs::is_directory(st)) {
                throw WriteError(escapedName(p.string()), "is not a folder (" + role + ")");
            }
            break;
        }
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) break;
    }
    for (const fs::path& p : missing) {
        if (::mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) {
            throw WriteError(escapedName(p.string()),
                             "the folder cannot be created (" + role + "): " + systemReason(errno));
        }
    }
    return missing;
}

StagedFiles::~StagedFiles() {
    if (committed_) return;
    for (const Staged& s : staged_) {
        std::error_code ec;
        fs::remove(s.temporary, ec);
    }
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) {
        std::error_code ec;
        fs::remove(*it, ec);  // only while empty
    }
}

void StagedFiles::stage(const std::string& path, const std::string& text) {
    refuseSpecialFile(path, "the output");
    // A link is followed: the file it names is replaced, the link stays.
    std::error_code ec;
    const fs::path target = fs::is_symlink(path, ec) ? fs::weakly_canonical(path, ec) : fs::path(path);
    const std::vector<fs::path> made = makeFolders(folderOf(target), "the folder of " + path);
    madeFolders_.insert(madeFolders_.end(), made.begin(), made.end());
    std::string pattern = (folderOf(target) / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw WriteError(escapedName(path), "cannot be written: a file beside it cannot be created (" +
                                                           systemReason(errno) + ")");
    }
    staged_.push_back({path, fs::path(pattern)});
    // The permissions a new file gets (mkstemp makes it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    const int reason = errno;
    if (::close(fd) != 0 || !written) {
        throw WriteError(escapedName(path), "cannot be written (" + systemReason(reason) + ")");
    }
    staged_.back().temporary = fs::path(pattern);
    staged_.back().path = target.string();
}

void StagedFiles::commit() {
    for (const Staged& s : staged_) {
        if (std::rename(s.temporary.c_str(), s.path.c_str()) != 0) {
            throw WriteError(escapedName(s.path), "cannot take its name (" + systemReason(errno) + ")");
        }
    }
    committed_ = true;
}

}  // namespace emass::io

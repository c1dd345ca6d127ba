#include "io/output_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "core/errors.hpp"
#include "core/file_names.hpp"
#include "io/message_text.hpp"

namespace emass::io {
namespace {

namespace fs = std::filesystem;

// The process's file-creation mask. Linux shows it in /proc/self/status,
// which reads it without changing it; umask(2) can only read it by setting
// it, which for a moment gives files that other threads create meanwhile
// the permissions of no mask at all, so it is the fallback only.
mode_t creationMask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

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

// A path split where it stops existing: the part that exists (as given,
// empty for the working folder), the names after it with "." and ".." taken
// by name, and the first of those names that is a symbolic link to nothing.
struct Reach {
    fs::path existing;
    std::vector<fs::path> missing;
    std::optional<fs::path> dangling;

    fs::path path() const {
        fs::path p = existing.empty() && missing.empty() ? fs::path(".") : existing;
        for (const fs::path& m : missing) p /= m;
        return p;
    }
    fs::path existingFolder() const { return existing.empty() ? fs::path(".") : existing; }
};

Reach reach(const fs::path& path) {
    Reach r;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        r.existing = path;
        return r;
    }
    for (const fs::path& part : path) {
        if (part.empty() || part == ".") continue;
        if (!r.missing.empty()) {
            if (part == "..") {
                r.missing.pop_back();
            } else {
                r.missing.push_back(part);
            }
            continue;
        }
        const fs::path next = r.existing.empty() ? part : r.existing / part;
        if (part == ".." || ::stat(next.c_str(), &st) == 0) {
            r.existing = next;
            continue;
        }
        if (!r.dangling && ::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) r.dangling = next;
        r.missing.push_back(part);
    }
    return r;
}

FileIdentity identityOf(const struct stat& st, std::string name) {
    return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                        std::move(name)};
}

std::string joined(const std::vector<fs::path>& names) {
    fs::path p;
    for (const fs::path& n : names) p /= n;
    return p.string();
}

// Whether another process holds a lock (flock) on the file: a shared lock
// is tried without waiting and given back at once. A file that cannot be
// opened for reading holds no lock this can see.
bool lockedElsewhere(const fs::path& file) {
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd == -1 && errno == EINTR);
    if (fd == -1) return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int r = 0;
        do {
            r = ::flock(fd, LOCK_SH | LOCK_NB);
        } while (r == -1 && errno == EINTR);
        held = r == -1 && errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

// The file a path names, its links followed; the path as it will be
// reached for one that does not exist.
fs::path followed(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) {
        const fs::path real = fs::canonical(path, ec);
        if (!ec) return real;
    }
    return reachablePath(path);
}

}  // namespace

fs::path reachablePath(const fs::path& path) { return reach(path).path(); }

std::optional<FileIdentity> fileIdentity(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return identityOf(st, std::string());
    const Reach r = reach(path);
    if (r.missing.empty()) {
        // "new/../x": the file x itself.
        if (::stat(r.path().c_str(), &st) != 0) return std::nullopt;
        return identityOf(st, std::string());
    }
    if (::stat(r.existingFolder().c_str(), &st) != 0) return std::nullopt;
    return identityOf(st, joined(r.missing));
}

void refuseSpecialFile(const std::string& path, const std::string& role) {
    const Reach r = reach(path);
    if (r.dangling) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(*r.dangling, ec);
        throw WriteError(escapedName(path),
                         role + (*r.dangling == fs::path(path) ? " is" : " goes through") + " a symbolic link" +
                             (r.dangling->string() == path ? std::string() : " (" + escapedName(r.dangling->string()) + ")") +
                             " to " + escapedName(target.string()) +
                             ", which does not exist; emass writes through a link only onto a file or folder that is "
                             "there: make it, or remove the link");
    }
    struct stat st {};
    const fs::path reached = r.path();
    if (::stat(reached.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
    throw WriteError(escapedName(path), role + " is " + kindOf(st.st_mode) +
                                                      ", not a regular file; emass writes its results only into "
                                                      "regular files and never replaces another kind");
}

void refuseHeldOutput(const std::string& path, const std::string& role, const std::optional<FileIdentity>& ownFolder) {
    const fs::path file = followed(path);
    const fs::path folder = folderOf(file);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && ownFolder && identityOf(st, std::string()) == *ownFolder) return;
    if (::stat(file.c_str(), &st) == 0 && lockedElsewhere(file)) {
        throw RunLockedError("another run is writing the file " + escapedName(path) + " (" + role +
                             "), under this name or another (a link to it); wait until it ends, or give this "
                             "command a file of its own");
    }
    const fs::path lock = folder / kRunLockFile;
    if (lockedElsewhere(lock)) {
        throw RunLockedError(escapedName(path) + ": " + role + " is in the folder " + escapedName(folder.string()) +
                             ", where another run is writing (it holds " + escapedName(lock.string()) +
                             "); wait until it ends, or give this command a file outside that folder");
    }
}

CommandFiles::CommandFiles(std::optional<fs::path> ownFolder) {
    if (ownFolder) {
        // The folder may not exist yet: the identity of its place.
        struct stat st {};
        if (::stat(ownFolder->c_str(), &st) == 0) {
            ownFolder_ = identityOf(st, std::string());
        } else {
            ownFolder_ = fileIdentity(*ownFolder);
        }
    }
}

void CommandFiles::reads(const std::string& path, const std::string& role) {
    files_.push_back({path, role, fileIdentity(path), false});
    clash(files_.back());
}

void CommandFiles::writes(const std::string& path, const std::string& role) {
    refuseSpecialFile(path, role);
    files_.push_back({path, role, fileIdentity(path), true});
    clash(files_.back());
    // The files of the command's own folder are held by its own lock.
    const std::optional<FileIdentity> folder = fileIdentity(folderOf(reachablePath(path)));
    if (ownFolder_ && folder && *folder == *ownFolder_) return;
    refuseHeldOutput(path, role, ownFolder_);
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
    const Reach r = reach(folder);
    if (r.dangling) refuseSpecialFile(folder.string(), role);
    struct stat st {};
    if (::stat(r.existingFolder().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        throw WriteError(escapedName(r.existingFolder().string()), "is not a folder (" + role + ")");
    }
    std::vector<fs::path> made;
    fs::path p = r.existing;
    for (const fs::path& name : r.missing) {
        p = p.empty() ? name : p / name;
        if (::mkdir(p.c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;
            const int reason = errno;
            // What was made so far goes again: the folder is not there.
            for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
            throw WriteError(escapedName(p.string()),
                             "the folder cannot be created (" + role + "): " + systemReason(reason));
        }
        made.push_back(p);
    }
    return made;
}

MadePaths::~MadePaths() {
    if (kept_) return;
    for (const fs::path& f : files_) ::unlink(f.c_str());
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) ::rmdir(it->c_str());  // only while empty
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
    // A link is followed: the file it names is replaced, the link stays. A
    // file still to be made is made where its path will lead once its
    // folders are made.
    struct stat link {};
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    std::error_code ec;
    const fs::path target = isLink ? fs::canonical(path, ec) : reachablePath(path);
    if (ec) throw WriteError(escapedName(path), "the link cannot be followed (" + ec.message() + ")");
    const std::vector<fs::path> made = makeFolders(folderOf(target), "the folder of " + path);
    madeFolders_.insert(madeFolders_.end(), made.begin(), made.end());
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folderOf(target) / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw WriteError(escapedName(path), "cannot be written: a file beside it cannot be created (" +
                                                           systemReason(errno) + ")");
    }
    staged_.push_back({path, fs::path(pattern)});
    // The permissions a new file gets (mkstemp makes it 0600).
    const mode_t mask = creationMask();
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

/*
 * Opens or creates a lock file and holds an exclusive flock on it while the object lives. The
 * folder and single-file entry points only choose the path and the error wording, then hand over
 * to the private constructor. That one opens, locks without waiting and checks that the path still
 * leads to the locked file, starting over for up to 16 attempts.
 */
#include "runtime/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/errors.hpp"
#include "io/message_text.hpp"

namespace emass {

RunLock::RunLock(const std::filesystem::path& folder)
    : RunLock(folder / runLockFileName, "another run is writing in " + io::escapedName(folder.string()),
              "the lock file of the output folder", "another output folder") {}

RunLock RunLock::ofFile(const std::filesystem::path& file) {
    return RunLock(file, "another run is writing the file " + io::escapedName(file.string()) +
                             ", under this name or another (a link to it)",
                   "the result file", "another file of its own");
}

RunLock::RunLock(const std::filesystem::path& path, const std::string& held, const std::string& what,
                 const std::string& other) {
    const std::string shown = io::escapedName(path.string());
    // A lock file that another run removed between our open and our lock
    // is no lock: take it again on the file the path names now.
    for (int attempt = 0; attempt < 16; ++attempt) {
        created_ = false;
        // O_EXCL fails with EEXIST when the file is there, so success proves that this call made
        // it, which O_CREAT alone could not tell. Neither open passes O_TRUNC, so an existing
        // result file keeps its contents.
        do {
            fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        } while (fd_ == -1 && errno == EINTR);
        if (fd_ != -1) {
            created_ = true;
        } else if (errno == EEXIST) {
            do {
                fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
            } while (fd_ == -1 && errno == EINTR);
            if (fd_ == -1 && errno == ENOENT) continue;  // removed meanwhile
        }
        if (fd_ == -1) {
            throw WriteError(shown, what + " cannot be created (" +
                                        std::error_code(errno, std::generic_category()).message() + ")");
        }
        int locked = 0;
        do {
            locked = flock(fd_, LOCK_EX | LOCK_NB);
        } while (locked == -1 && errno == EINTR);
        if (locked == -1) {
            // close may overwrite errno, so the reason is saved first.
            const int reason = errno;
            close(fd_);
            fd_ = -1;
            if (reason == EWOULDBLOCK) {
                const bool folder = path.filename() == runLockFileName;
                throw RunLockedError(held + (folder ? " (it holds " + shown + ")" : std::string()) +
                                     "; wait until it ends, or give this run " + other);
            }
            throw WriteError(shown, what + " cannot be locked (" +
                                        std::error_code(reason, std::generic_category()).message() + ")");
        }
        // Device and inode together identify a file. If they differ, or the name is gone, another
        // run could lock the new file at the same time.
        struct stat mine {}, named {};
        if (fstat(fd_, &mine) == 0 && stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
            mine.st_ino == named.st_ino) {
            return;
        }
        close(fd_);
        fd_ = -1;
    }
    throw WriteError(shown, what + " cannot be locked: it is removed and made again by another process");
}

RunLock::~RunLock() {
    if (fd_ != -1) close(fd_);  // closing the last descriptor releases the lock
}

// The source gives up its descriptor, so its destructor does not close the one now held here.
RunLock::RunLock(RunLock&& other) noexcept : fd_(other.fd_), created_(other.created_) { other.fd_ = -1; }

}  // namespace emass

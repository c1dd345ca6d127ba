#include "runtime/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/errors.hpp"

namespace emass {

RunLock::RunLock(const std::filesystem::path& folder)
    : RunLock(folder / runLockFileName, "another run is writing in " + folder.string(),
              "the lock file of the output folder", "another output folder") {}

RunLock RunLock::ofFile(const std::filesystem::path& file) {
    return RunLock(file, "another run is writing the file " + file.string(), "the result file",
                   "another file of its own");
}

RunLock::RunLock(const std::filesystem::path& path, const std::string& held, const std::string& what,
                 const std::string& other) {
    do {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd_ == -1 && errno == EINTR);
    if (fd_ == -1) {
        throw WriteError(path.string(), what + " cannot be created (" +
                                            std::error_code(errno, std::generic_category()).message() + ")");
    }
    int locked = 0;
    do {
        locked = flock(fd_, LOCK_EX | LOCK_NB);
    } while (locked == -1 && errno == EINTR);
    if (locked == -1) {
        const int reason = errno;
        close(fd_);
        fd_ = -1;
        if (reason == EWOULDBLOCK) {
            throw RunLockedError(held + " (it holds " + path.string() +
                                 "); wait until it ends, or give this run " + other);
        }
        throw WriteError(path.string(), what + " cannot be locked (" +
                                            std::error_code(reason, std::generic_category()).message() + ")");
    }
}

RunLock::~RunLock() {
    if (fd_ != -1) close(fd_);  // closing the last descriptor releases the lock
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

}  // namespace emass

#include "runtime/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/errors.hpp"

namespace emass {

RunLock::RunLock(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / runLockFileName;
    do {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd_ == -1 && errno == EINTR);
    if (fd_ == -1) {
        throw WriteError(path.string(), "the lock file of the output folder cannot be created (" +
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
            throw RunLockedError("another run is writing in " + folder.string() + " (it holds " + path.string() +
                                 "); wait until it ends, or give this run another output folder");
        }
        throw WriteError(path.string(), "the lock file of the output folder cannot be locked (" +
                                            std::error_code(reason, std::generic_category()).message() + ")");
    }
}

RunLock::~RunLock() {
    if (fd_ != -1) close(fd_);  // closing the last descriptor releases the lock
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

}  // namespace emass

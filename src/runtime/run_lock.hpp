#pragma once
// One run at a time per output folder.
//
// A run that writes EMASS.DAT (and PES.DAT) in a folder first takes an
// exclusive advisory lock (flock) on the file EMASS.LOCK there, created when
// missing and left in place, unless the run that made it is refused before
// it writes anything. A lock is held only on the file the name leads to when
// it is taken, so a lock file removed meanwhile is taken again. The kernel releases the lock when the process
// ends in any way, a SIGKILL included, so no stale lock is ever left behind.
// A second run in the same folder finds the lock taken and is refused at once
// with RunLockedError, before it reads or writes anything else there.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/errors.hpp"
#include "core/file_names.hpp"

namespace emass {

// The name of the lock file in the output folder.
inline constexpr const char* runLockFileName = kRunLockFile;


class RunLock {
public:
    // Takes the lock of `folder` without waiting. Throws RunLockedError when
    // another process holds it, WriteError when the lock file cannot be
    // created or locked (a folder that cannot be written, say).
    explicit RunLock(const std::filesystem::path& folder);
    // Takes the lock of one result file a run writes in place (EMASS.DAT,
    // PES.DAT, the details file), created when missing but never shortened
    // here, so that no other run or command writes the same file under
    // another name (a hard or symbolic link, another folder's details).
    static RunLock ofFile(const std::filesystem::path& file);
    // Whether taking the lock created its file (which a refused run
    // removes again).
    bool created() const { return created_; }
    ~RunLock();
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&&) = delete;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    RunLock(const std::filesystem::path& path, const std::string& held, const std::string& what,
            const std::string& other);
    int fd_ = -1;
    bool created_ = false;
};

}  // namespace emass

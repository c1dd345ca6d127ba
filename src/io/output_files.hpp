#pragma once
// The one policy for every file a command writes:
// - never onto a file the same command reads, nor onto another of its own
//   outputs, compared as files (device and inode; for a file still to be
//   made, those of the nearest folder that exists and the rest of the path),
//   not by spelling: "x", "./x", "new/../x" and a link to x are one file,
//   also while the folder "new" does not exist yet;
// - never in place of a directory, device, FIFO, socket or other special
//   file, nor through a symbolic link whose target does not exist: refused,
//   naming it;
// - never onto a file another run is writing, nor into a folder another run
//   is writing in (the lock of the file itself, or the lock file EMASS.LOCK
//   of its folder, held by another process): RunLockedError;
// - a whole file is written beside its place and renamed onto it, so that
//   it is either the old one or the new one whole; the files of one command
//   take their names only when all of them are written, and when the
//   command fails none of them is changed;
// - a folder of an output that does not exist is created, and removed again
//   when the command fails before its files are written.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace emass::io {

// A file as the system knows it: device and inode of the file, or, for a
// name that does not exist yet, of the nearest folder of it that exists
// together with the rest of the path.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string name;  // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};

// The identity of `path`; nothing when no part of it exists.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// The path by which `path` will be reached once its missing folders are
// made: the part that exists as given, then the names that do not exist
// with their "." and ".." taken by name (a folder still to be made holds no
// link, so the system will resolve them so). A path that exists is
// returned as it is.
std::filesystem::path reachablePath(const std::filesystem::path& path);

// The files of one command: what it reads and what it writes, each under a
// role for messages ("the details file", "--output"). Throws WriteError
// naming the path as the user gave it, RunLockedError for an output that
// another run is writing.
class CommandFiles {
public:
    // The output folder whose lock this command takes itself (a run's):
    // its files are held by that lock, not refused for it.
    explicit CommandFiles(std::optional<std::filesystem::path> ownFolder = std::nullopt);
    void reads(const std::string& path, const std::string& role);
    // Checks `path` as an output at once: not a special file or a folder,
    // not a link to nothing, not any input or output named so far (nor one
    // named later), not a file or folder that another run is writing.
    void writes(const std::string& path, const std::string& role);

private:
    struct Named {
        std::string path;
        std::string role;
        std::optional<FileIdentity> id;
        bool output;
    };
    void clash(const Named& added);
    std::vector<Named> files_;
    std::optional<FileIdentity> ownFolder_;
};

// Refuses a path that exists and is not a regular file (a folder, a
// device, a FIFO, a socket), and a symbolic link whose target does not
// exist (emass writes through a link only onto a file that is there):
// WriteError naming it as `path`.
void refuseSpecialFile(const std::string& path, const std::string& role);

// Refuses an output that another process is writing: the file (as its
// links lead) locked, or the lock file EMASS.LOCK of its folder held,
// unless that folder is `ownFolder`. RunLockedError naming both.
void refuseHeldOutput(const std::string& path, const std::string& role,
                      const std::optional<FileIdentity>& ownFolder = std::nullopt);

// Whole files written beside their places and renamed onto them together:
// stage() writes each one in full to a temporary file in the same folder
// (its missing folders created), commit() renames them all; files staged
// and not committed are removed when the object goes, as are the folders
// it created, so that a command that fails leaves nothing changed.
class StagedFiles {
public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();

    void stage(const std::string& path, const std::string& text);
    void commit();

private:
    struct Staged {
        std::string path;
        std::filesystem::path temporary;
    };
    std::vector<Staged> staged_;
    std::vector<std::filesystem::path> madeFolders_;
    bool committed_ = false;
};

// Creates the missing folders of `folder` (as the user named it in
// `role`); WriteError when one cannot be made, a part is not a folder or a
// link to nothing. Returns the folders made, outermost first.
std::vector<std::filesystem::path> makeFolders(const std::filesystem::path& folder, const std::string& role);

// What a command made before it knew it would do its work (folders, empty
// files): removed when the object goes, files first, then folders while
// they are empty, innermost first, unless keep() was called.
class MadePaths {
public:
    MadePaths() = default;
    MadePaths(const MadePaths&) = delete;
    MadePaths& operator=(const MadePaths&) = delete;
    ~MadePaths();
    void file(const std::filesystem::path& path) { files_.push_back(path); }
    void folders(const std::vector<std::filesystem::path>& made) {
        folders_.insert(folders_.end(), made.begin(), made.end());
    }
    void keep() { kept_ = true; }

private:
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> folders_;
    bool kept_ = false;
};

}  // namespace emass::io

#pragma once
// The one policy for every file a command writes:
// - never onto a file the same command reads, nor onto another of its own
//   outputs, compared as files (device and inode; for a file still to be
//   made, its folder's and its name), not by spelling: "x", "./x" and a
//   link to x are one file;
// - never in place of a directory, device, FIFO, socket or other special
//   file: refused, naming it;
// - a whole file is written beside its place and renamed onto it, so that
//   it is either the old one or the new one whole; the files of one command
//   take their names only when all of them are written, and when the
//   command fails none of them is changed;
// - a folder of an output that does not exist is created.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace emass::io {

// A file as the system knows it: device and inode of the file, or, for a
// name that does not exist yet, of its folder together with the name.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string name;  // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};

// The identity of `path`; nothing when neither it nor its folder exists.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// The files of one command: what it reads and what it writes, each under a
// role for messages ("the details file", "--output"). Throws WriteError
// naming the path as the user gave it.
class CommandFiles {
public:
    void reads(const std::string& path, const std::string& role);
    // Checks `path` as an output at once: not a special file or a folder,
    // not any input or output named so far (nor one named later).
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
};

// Refuses a path that exists and is not a regular file (a folder, a
// device, a FIFO, a socket): WriteError naming it as `path`.
void refuseSpecialFile(const std::string& path, const std::string& role);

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
// `role`); WriteError when one cannot be made or a part is not a folder.
// Returns the folders made, outermost first.
std::vector<std::filesystem::path> makeFolders(const std::filesystem::path& folder, const std::string& role);

}  // namespace emass::io

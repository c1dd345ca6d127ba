#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "io/output_files.hpp"

namespace emass::io {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
    struct stat s {};
    EXPECT_EQ(::stat(p.c_str(), &s), 0) << p;
    return s.st_mode & 07777;
}

std::string contentsOf(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A staged file takes the permissions a file created in place would have:
// those of the file it replaces, else 0666 less the process's mask, which
// is read without being changed.
TEST(StagedFiles, NewFilesFollowTheMaskAndReplacedFilesKeepTheirMode) {
    const fs::path dir = fs::path(::testing::TempDir()) / "emass-staged-modes";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const mode_t before = ::umask(027);
    struct Case {
        const char* name;
        bool existing;
        mode_t existingMode, expected;
    };
    for (const Case& c : {Case{"new.txt", false, 0, 0640}, Case{"kept.txt", true, 0604, 0604}}) {
        const fs::path path = dir / c.name;
        if (c.existing) {
            std::ofstream(path) << "old\n";
            ::chmod(path.c_str(), c.existingMode);
        }
        StagedFiles staged;
        staged.stage(path.string(), "new\n");
        staged.commit();
        EXPECT_EQ(modeOf(path), c.expected) << c.name;
        EXPECT_EQ(contentsOf(path), "new\n") << c.name;
    }
    EXPECT_EQ(::umask(before), 027) << "the mask is left as it was";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace emass::io

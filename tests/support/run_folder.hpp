/*
 * Gives each run its own directory, whose path is the base for every file written, read, linked or
 * looked up through the object. The directory lives exactly as long as the object, so results must
 * be read before it goes out of scope. Text that was read back can then be split into lines for
 * checking.
 */
#pragma once
// A fresh temporary working folder for one run, removed afterwards, and small
// file helpers for the driver tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace emass::testing {

class RunFolder {
public:
    RunFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "emass-run-XXXXXX").string();
        // mkdtemp overwrites the six X in place, so it needs a writable buffer with its own
        // terminating zero.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = buf.data();
    }
    ~RunFolder() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor, which would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out << text;
    }
    // A file that cannot be opened reads as an empty string; exists tells it from an empty file.
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

    // The standard mass table of the build (EMASS_MASS_TABLE_PATH), linked in
    // as AME2003.dat.
    void linkStandardMassTable() const {
        const std::filesystem::path table = EMASS_MASS_TABLE_PATH;
        ASSERT_TRUE(std::filesystem::exists(table))
            << "the mass table " << table << " is missing; set EMASS_MASS_TABLE when configuring";
        // A relative link target would be resolved from the temporary folder, hence the absolute
        // path.
        std::filesystem::create_symlink(std::filesystem::absolute(table), path_ / "AME2003.dat");
    }

private:
    std::filesystem::path path_;
};

// Lines of a text, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace emass::testing

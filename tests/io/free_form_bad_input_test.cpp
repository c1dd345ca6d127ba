// Free-form input that is damaged or hostile: every case either reads the
// values a careful reader would see or fails with a message that names the
// source, the line and the offending text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "io/free_form.hpp"

namespace {

using emass::ReadError;
using emass::io::FreeFormReader;
using emass::io::maxLineLength;

// Reads once with `kinds` (or one readInteger for "I") and returns the values
// or the error text.
struct Outcome {
    std::vector<double> values;
    std::string error;
};

Outcome readOnce(std::istream& in, const std::string& kinds) {
    FreeFormReader r(in, "INPUT.KR");
    Outcome o;
    try {
        if (kinds == "I") {
            o.values = {static_cast<double>(r.readInteger())};
        } else {
            o.values = r.readList(kinds);
        }
    } catch (const ReadError& e) {
        EXPECT_EQ(e.source(), "INPUT.KR");
        o.error = e.what();
    }
    return o;
}

TEST(FreeFormBadInput, EveryCaseReadsOrNamesLineAndText) {
    struct Case {
        const char* what;
        std::string input;
        std::string kinds;
        std::vector<double> values;  // expected when error is empty
        std::string error;           // the whole message
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"not a number", "1 x 3\n", "rrr", {}, "INPUT.KR: line 1: \"x\" is not a number"},
        {"trailing garbage", "208 82\n-21.7485x\n", "rrr", {}, "INPUT.KR: line 2: \"-21.7485x\" is not a number"},
        {"Fortran-style exponent with garbage", "1.0d2d\n", "r", {}, "INPUT.KR: line 1: \"1.0d2d\" is not a number"},
        {"empty file", "", "rrr", {}, "INPUT.KR: line 1: the input ends after 0 of the 3 values of a read"},
        {"blank lines only", "\n  \n\t\n", "r", {}, "INPUT.KR: line 4: the input ends after 0 of the 1 values of a read"},
        {"truncated group", "1 2\n3\n", "rrrr", {}, "INPUT.KR: line 3: the input ends after 3 of the 4 values of a read"},
        {"truncated in the middle of a number", "1 2 3", "rrr", {1, 2, 3}, ""},  // the last line needs no line end
        {"NUL byte in a number", "1" + nul + " 2 3\n", "rrr", {}, "INPUT.KR: line 1: \"1\\x00\" is not a number"},
        {"line of NUL bytes", nul + nul + nul + "\n1 2 3\n", "rrr", {}, "INPUT.KR: line 1: \"\\x00\\x00\\x00\" is not a number"},
        {"NUL bytes after the values are skipped", "1 2 3 " + nul + "\n", "rrr", {1, 2, 3}, ""},
        {"CR LF line ends", "1\r\n2,\r\n 3\r\n", "rri", {1, 2, 3}, ""},
        {"CR LF after an integer", "7\r\n", "I", {7}, ""},
        {"real beyond the range of a double", "1e400\n", "r", {}, "INPUT.KR: line 1: \"1e400\" is out of the range of a number"},
        {"integer beyond 64 bits", "99999999999999999999\n", "I", {}, "INPUT.KR: line 1: \"99999999999999999999\" is out of the range of an integer"},
        {"a million digits", std::string(1000000, '7') + "\n", "r", {},
         "INPUT.KR: line 1: \"" + std::string(40, '7') + "...\" is out of the range of a number"},
        {"a megabyte of garbage is shown shortened", std::string(1000000, 'q') + "\n", "r", {},
         "INPUT.KR: line 1: \"" + std::string(40, 'q') + "...\" is not a number"},
        {"values then a comment up to the longest line", "1 2 3" + std::string(maxLineLength - 5, ' ') + "\n4\n", "rrr",
         {1, 2, 3}, ""},
        {"a line one character too long", std::string(maxLineLength + 1, ' ') + "\n1\n", "r", {},
         "INPUT.KR: line 1: the line is longer than 1048576 characters"},
        {"an endless line without values", std::string(3 * maxLineLength, ' '), "r", {},
         "INPUT.KR: line 1: the line is longer than 1048576 characters"},
        {"integer in real form", "3.\n", "I", {}, "INPUT.KR: line 1: \"3.\" is not an integer"},
        {"sign only", "- 1\n", "r", {}, "INPUT.KR: line 1: \"-\" is not a number"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        const Outcome o = readOnce(in, c.kinds);
        EXPECT_EQ(o.error, c.error) << c.what;
        if (c.error.empty()) {
            EXPECT_EQ(o.values, c.values) << c.what;
        }
    }
}

// A buffer whose reads fail the way a file buffer reports an I/O error.
class FailingBuffer : public std::streambuf {
protected:
    int_type underflow() override { throw std::ios_base::failure("error reading the file: Input/output error"); }
};

TEST(FreeFormBadInput, StreamsThatFailWhileReadAreReadErrors) {
    FailingBuffer failing;
    std::istream in(&failing);
    const std::string failed = readOnce(in, "r").error;
    EXPECT_EQ(failed.rfind("INPUT.KR: line 1: cannot be read (error reading the file: Input/output error", 0), 0u)
        << failed;

    // A directory opened as a file opens, then fails at its first read.
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::ifstream asFile(dir, std::ios::binary);
    if (asFile.is_open()) {
        const std::string error = readOnce(asFile, "r").error;
        EXPECT_EQ(error.rfind("INPUT.KR: line 1: cannot be read", 0), 0u) << error;
    }
}

}  // namespace

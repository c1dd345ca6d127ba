#pragma once
// The two ways a run ends early.
//
// StopError: a fatal condition of the calculation. It carries the stop text
// the program writes as its last console line ("RSURNEGA", "NDMAX", ...) and,
// where there is one, the explanatory console record that precedes it (that
// record is already written to the console stream by the code that stops).
//
// ReadError: a value that could not be read, naming its source (a file name
// or "console").
//
// The program's entry catches both, writes the text and exits non-zero.
#include <stdexcept>
#include <string>

namespace emass {

class StopError : public std::runtime_error {
public:
    explicit StopError(const std::string& stopText)
        : std::runtime_error(stopText), stopText_(stopText) {}
    const std::string& stopText() const noexcept { return stopText_; }

private:
    std::string stopText_;
};

class ReadError : public std::runtime_error {
public:
    ReadError(const std::string& source, const std::string& message)
        : std::runtime_error(source + ": " + message), source_(source) {}
    const std::string& source() const noexcept { return source_; }

private:
    std::string source_;
};

// Exit statuses of the program.
inline constexpr int kExitStop = 3;       // a stop text ended the run
inline constexpr int kExitReadError = 2;  // a value could not be read / bad input file
inline constexpr int kExitUsage = 64;     // bad command-line usage

}  // namespace emass

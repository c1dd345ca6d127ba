#pragma once
// The two ways a run ends early.
//
// StopError: a fatal condition of the calculation. It carries the stop text
// the program writes as its last console line ("RSURNEGA", "NDMAX", ...).
// Where the stop has an explanation, the code that stops has noted it as an
// event (core/calculation_events.hpp) just before throwing, so that its
// console record comes before the stop text.
//
// ReadError: a value that could not be read, naming its source (a file name
// or "console").
//
// WriteError: a result file that could not be created or written.
//
// The program's entry catches them, writes the text and exits non-zero.
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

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
        : std::runtime_error(source + ": " + message), source_(source), message_(message) {}
    const std::string& source() const noexcept { return source_; }
    // The message without the source name in front.
    const std::string& message() const noexcept { return message_; }

private:
    std::string source_;
    std::string message_;
};

// WriteError: a result file that could not be created or written, naming it.
class WriteError : public std::runtime_error {
public:
    WriteError(const std::string& file, const std::string& message)
        : std::runtime_error(file + ": " + message), file_(file) {}
    const std::string& file() const noexcept { return file_; }

private:
    std::string file_;
};

// RefusedError: a result the command refuses to give (a fit the data
// cannot decide); nothing is written.
class RefusedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// RunLockedError: another run holds the lock of the folder or of the file
// a command would write.
class RunLockedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit statuses of the program.
inline constexpr int kExitStop = 3;       // a stop text ended the run
inline constexpr int kExitReadError = 2;  // a value could not be read / bad input file
inline constexpr int kExitUsage = 64;     // bad command-line usage
inline constexpr int kExitWriteError = 4; // a result file could not be created or written
inline constexpr int kExitRefused = 5;    // a result refused (a fit the data cannot decide)
inline constexpr int kExitInternal = 70;  // an unexpected failure inside the program
inline constexpr int kExitLocked = 75;    // another run is writing in the output folder

// What the system says of the last failed call, for a message: " (No such
// file or directory)"; empty when errno is 0.
inline std::string errnoInParentheses() {
    return errno != 0 ? " (" + std::error_code(errno, std::generic_category()).message() + ")" : std::string();
}

}  // namespace emass

#pragma once
// The console (standard output) is a result of the run like EMASS.DAT: a
// write to it that fails ends the run with kExitWriteError and a message on
// standard error, never with status 0.
#include <ostream>

namespace emass {

// Flushes `console` without letting an exception out; true when the
// console has lost output (a failed write now or before).
bool consoleHasFailed(std::ostream& console);

// The status of a run that ended with `status`: kExitWriteError, with the
// message on `errors`, when the console has lost output; `status` otherwise.
// `reason` is the errno of the failed write when known (0: unknown); the
// message starts with `prefix` ("emass", "emass derive").
int consoleCheckedStatus(int status, std::ostream& console, std::ostream& errors, int reason = 0,
                         const char* prefix = "emass");

}  // namespace emass

#include <streambuf>
#include <string>

#include "program/field_overflow.hpp"

namespace emass {

// The console as a stream that also shows every text written to it to an
// OverflowWatch, so that a console field written as asterisks is named. It
// writes through to `console` as it comes (flushing flushes `console`) and
// takes the console's exception mask, so that a failed console write ends
// the run as it does on the console itself.
class WatchedConsole : public std::ostream {
public:
    WatchedConsole(std::ostream& console, OverflowWatch& watch);

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(std::ostream& console, OverflowWatch& watch) : console_(console), watch_(watch) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        std::ostream& console_;
        OverflowWatch& watch_;
    };
    Buffer buffer_;
};

}  // namespace emass

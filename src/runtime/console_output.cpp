#include "runtime/console_output.hpp"

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "core/errors.hpp"

namespace emass {

bool consoleHasFailed(std::ostream& console) {
    try {
        if (console.good()) console.flush();
    } catch (const std::exception&) {
        // The console throws on a failed write (the program's entry asks it
        // to); its state says the same.
    }
    if (!console.bad() && !console.fail()) return false;
    // What is left in its buffer is lost; the flush at the program's end
    // must not throw again.
    console.exceptions(std::ios::goodbit);
    return true;
}

int consoleCheckedStatus(int status, std::ostream& console, std::ostream& errors, int reason, const char* prefix) {
    errno = 0;
    if (!consoleHasFailed(console)) return status;
    if (reason == 0) reason = errno;
    errors << prefix << ": write error: standard output cannot be written";
    if (reason != 0) errors << " (" << std::error_code(reason, std::generic_category()).message() << ")";
    errors << "; the console output of this run is incomplete\n";
    errors.flush();
    return kExitWriteError;
}

}  // namespace emass

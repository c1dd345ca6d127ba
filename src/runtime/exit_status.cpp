/*
 * Runs a callable, turns the exception that ends it into a message and a status, and returns that
 * status. Each handler checks the console before it reports anything, so that a failed write is
 * noticed early and its errno kept. The last step lets a lost console override the status chosen.
 */
#include "runtime/exit_status.hpp"

#include <cerrno>
#include <exception>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "io/message_text.hpp"
#include "runtime/console_output.hpp"
#include "runtime/run_lock.hpp"

namespace emass {

int runWithExitStatus(const std::function<void()>& run, std::ostream& console, std::ostream& errors,
                      const char* prefix) {
    // The errno of a failed console write, taken where it is seen first.
    int consoleReason = 0;
    // errno is copied before the check, whose flush can overwrite it. The first nonzero value
    // stays: with 28 stored, a later 5 is ignored.
    const auto consoleLost = [&] {
        const int reason = errno;
        if (!consoleHasFailed(console)) return false;
        if (consoleReason == 0) consoleReason = reason;
        return true;
    };
    int status = 0;
    try {
        run();
    } catch (const StopError& e) {
        status = kExitStop;
        if (!consoleLost()) {
            try {
                console << io::freeFormRecord({io::FormatValue(e.stopText())});
            } catch (const std::exception&) {
                // Called to store the errno of the write that just threw; the check below asks
                // again.
                consoleLost();
            }
        }
        // Where the console cannot take the stop text, it is said here.
        if (consoleLost()) errors << prefix << ": the run stopped with " << e.stopText() << '\n';
    } catch (const ReadError& e) {
        // Must come before the message, since writing to `errors` can change errno.
        consoleLost();
        errors << prefix << ": read error: " << io::controlsEscaped(e.what()) << '\n';
        status = kExitReadError;
    } catch (const WriteError& e) {
        consoleLost();
        errors << prefix << ": write error: " << io::controlsEscaped(e.what()) << '\n';
        status = kExitWriteError;
    } catch (const RunLockedError& e) {
        consoleLost();
        errors << prefix << ": " << io::controlsEscaped(e.what()) << '\n';
        status = kExitLocked;
    } catch (const RefusedError& e) {
        consoleLost();
        errors << prefix << ": " << io::controlsEscaped(e.what()) << '\n';
        status = kExitRefused;
    } catch (const std::exception& e) {
        // A failed console write ends the run by an exception of the stream.
        if (!consoleLost()) {
            errors << prefix << ": internal error: " << io::controlsEscaped(e.what()) << '\n';
            status = kExitInternal;
        }
    }
    // After a stream exception `status` is still 0 here and becomes kExitWriteError. The reason is
    // passed in because the callee clears errno first.
    return consoleCheckedStatus(status, console, errors, consoleReason, prefix);
}

}  // namespace emass

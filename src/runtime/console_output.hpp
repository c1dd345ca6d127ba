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

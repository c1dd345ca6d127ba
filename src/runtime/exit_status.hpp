#pragma once
// How a run's end becomes the program's exit status.
#include <functional>
#include <ostream>

namespace emass {

// Runs `run` and turns the way it ends into the program's exit status: 0 when
// it returns; a stop text as the last console line and kExitStop; a read or
// write error as a message on `errors` and kExitReadError or kExitWriteError;
// another run in the folder as a message and kExitLocked; any other failure
// as a message and kExitInternal. A console that has lost output (a failed
// write, which throws when the console is set to) ends as a message and
// kExitWriteError, whatever else happened. A refused result (RefusedError)
// is its message and kExitRefused; a memory allocation that fails (a file
// beyond every limit) is an internal failure, never a crash. Messages start
// with `prefix` ("emass", "emass fit").
int runWithExitStatus(const std::function<void()>& run, std::ostream& console, std::ostream& errors,
                      const char* prefix = "emass");

}  // namespace emass

#pragma once
// How a run's end becomes the program's exit status.
#include <functional>
#include <ostream>

namespace emass {

// Runs `run` and turns the way it ends into the program's exit status: 0 when
// it returns; a stop text as the last console line and kExitStop; a read or
// write error as a message on `errors` and kExitReadError or kExitWriteError;
// any other failure as a message and kExitInternal.
int runWithExitStatus(const std::function<void()>& run, std::ostream& console, std::ostream& errors);

}  // namespace emass

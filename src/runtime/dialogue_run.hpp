#pragma once
// The classic run: dialogue, then the nucleus loop, in a working directory.
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <ostream>

#include "program/nucleus_loop.hpp"

namespace emass {

// searchShape with the microscopic correction of the program.
NucleusMethods standardNucleusMethods();

// Runs the dialogue with answers from `in` and console output to `console`,
// reading and writing the run's files in `workDir`, then the nucleus loop.
// Returns at the end of the run (also when the first answer ends it); throws
// StopError, ReadError or WriteError when the run ends early. `jobs` threads
// compute the nuclei (see NucleusRunner); the output does not depend on it.
// With `details`, that file (a path as given, not in `workDir`) receives the
// parts of every nucleus's energy at its equilibrium shape (emass --details);
// it is created before the first question and gets its header once the
// dialogue has fixed the set.
void runProgram(std::istream& in, std::ostream& console, const std::filesystem::path& workDir,
                const NucleusMethods& methods, int jobs = 1,
                const std::optional<std::string>& details = std::nullopt);

// Runs `run` and turns the way it ends into the program's exit status: 0 when
// it returns; a stop text as the last console line and kExitStop; a read or
// write error as a message on `errors` and kExitReadError or kExitWriteError;
// any other failure as a message and kExitInternal.
int runWithExitStatus(const std::function<void()>& run, std::ostream& console, std::ostream& errors);

}  // namespace emass

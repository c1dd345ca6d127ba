#pragma once
// The classic run: dialogue, then the nucleus loop, in a working directory.
#include <filesystem>
#include <functional>
#include <iostream>
#include <istream>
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
// A range that holds no nucleus is said on `errors`; the run still ends
// as it does today.
void runProgram(std::istream& in, std::ostream& console, const std::filesystem::path& workDir,
                const NucleusMethods& methods, int jobs = 1, std::ostream& errors = std::cerr);

// Runs `run` and turns the way it ends into the program's exit status: 0 when
// it returns; a stop text as the last console line and kExitStop; a read or
// write error as a message on `errors` and kExitReadError or kExitWriteError;
// another run in the folder as a message and kExitLocked; any other failure
// as a message and kExitInternal. A console that has lost output (a failed
// write, which throws when the console is set to) ends as a message and
// kExitWriteError, whatever else happened.
int runWithExitStatus(const std::function<void()>& run, std::ostream& console, std::ostream& errors);

}  // namespace emass

#pragma once
// The classic run: the dialogue, then the one run of the program
// (runtime/batch_run), in a working directory.
#include <filesystem>
#include <iostream>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "program/compute_nucleus.hpp"

namespace emass {

// Runs the dialogue with answers from `in` and console output to `console`,
// reading and writing the run's files in `workDir`, then runs the nuclei
// answered through runNuclei. The folder's lock is taken first
// (RunLockedError when another run holds it), and a details file that
// cannot be written is refused then too, before the first prompt; then the
// mass table is read and checked whole. Result files are created only once
// every answer is read and checked, so that a run refused on the way leaves
// the files of an earlier one as they are. Returns at the end of the run
// (also when the first answer ends it: EMASS.DAT is created empty and the
// settings kept beside it removed); throws StopError, ReadError or
// WriteError when the run ends early. `jobs` threads compute the nuclei
// (see OrderedExecutor); the output does not depend on it. A range that
// holds no nucleus is said on `errors`, and so is every field of the files
// or the console written as asterisks. With `details`, that file (a path as
// given, not in `workDir`) receives the parts of every nucleus's energy at
// its equilibrium shape (emass --details). `massTable` is read instead of
// AME2003.dat of `workDir` when given (the table installed with emass, when
// the folder has none).
void runProgram(std::istream& in, std::ostream& console, const std::filesystem::path& workDir,
                const NucleusMethods& methods, int jobs = 1, std::ostream& errors = std::cerr,
                const std::optional<std::string>& details = std::nullopt,
                const std::optional<std::string>& massTable = std::nullopt);

}  // namespace emass

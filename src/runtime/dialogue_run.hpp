#pragma once
// The classic run: the dialogue, then the nucleus loop, in a working
// directory.
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "io/free_form.hpp"
#include "program/compute_nucleus.hpp"
#include "program/mass_table.hpp"
#include "program/result_files.hpp"
#include "program/run_settings.hpp"

namespace emass {

// Runs the dialogue with answers from `in` and console output to `console`,
// reading and writing the run's files in `workDir`, then the nucleus loop.
// The folder's lock is taken first (RunLockedError when another run holds
// it). Returns at the end of the run (also when the first answer ends it);
// throws StopError, ReadError or WriteError when the run ends early. `jobs`
// threads compute the nuclei (see OrderedExecutor); the output does not
// depend on it. A range that holds no nucleus is said on `errors`, and so is
// every field of the files or the console written as asterisks. With
// `details`, that file (a path as given, not in `workDir`) receives the
// parts of every nucleus's energy at its equilibrium shape (emass
// --details): a file that cannot be written is refused before the first
// prompt, and it is created, with its header, beside the other result
// files once every answer is read.
void runProgram(std::istream& in, std::ostream& console, const std::filesystem::path& workDir,
                const NucleusMethods& methods, int jobs = 1, std::ostream& errors = std::cerr,
                const std::optional<std::string>& details = std::nullopt);

// Walks over the nuclei of the run, writing one row of EMASS.DAT per nucleus
// computed (flushed at once) and, when asked for, its details row and its
// surface scan. The mass-number range is that of the settings when the
// dialogue has asked it, else it is read from `console` when Zmin equals
// Zmax, after everything before the question has been written. `jobs` threads compute; what is
// written does not depend on it. Returns the number of nuclei computed.
std::size_t runNucleusLoop(const RunSettings& settings, const MassTable& massTable, ResultFiles& files,
                           io::FreeFormReader& console, std::ostream& consoleOut, const NucleusMethods& methods,
                           int jobs = 1, std::ostream& errors = std::cerr);

}  // namespace emass

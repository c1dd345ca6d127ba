#pragma once
// The console dialogue that configures a run: parameter set, surface scan,
// proton-number range (and, for a single proton number, the mass-number
// range); it creates the result files of the run and writes the header of
// EMASS.DAT.
#include <filesystem>
#include <optional>
#include <ostream>

#include "io/free_form.hpp"
#include "program/mass_table.hpp"
#include "program/nucleus_loop.hpp"
#include "program/result_files.hpp"
#include "program/run_settings.hpp"

namespace emass {

// What the dialogue fixes: the settings and the mass table of the run.
struct DialogueRun {
    RunSettings settings;
    MassTable massTable;
};

// Runs the dialogue with answers from `console` and prompts to `consoleOut`,
// reading the input files in `workDir`: EMASS.DAT is created and the mass
// table read before the first question, PES.DAT created when the scan is
// asked for. Returns the settings of the run, or nothing when the first
// answer ends the run (KEY above 2). Throws ReadError for a missing input
// file, an unreadable answer or an answer the run cannot use (KEY below 0,
// NDIM outside 1 to 4, a proton number that is not whole), and WriteError
// when a result file cannot be created or written.
std::optional<DialogueRun> runDialogue(io::FreeFormReader& console, std::ostream& consoleOut,
                                       const std::filesystem::path& workDir, ResultFiles& files);

// The question of the mass-number range of proton number Z (asked when Zmin
// equals Zmax), and the range read. Throws ReadError for an answer that is
// not a whole number or an Amin below Z.
MassNumberRange askMassNumberRange(io::FreeFormReader& console, std::ostream& consoleOut, double Z);

// Checks a proton or mass number read from the console: it must be a whole
// number of magnitude at most maxWholeNumberAnswer.
inline constexpr double maxWholeNumberAnswer = 100000.0;
void checkWholeNumberAnswer(double value, const char* name);

}  // namespace emass

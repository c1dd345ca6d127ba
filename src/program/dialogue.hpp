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
// reading the input files in `workDir`: the mass table is read and checked
// whole, every question asked (Amin, Amax too, when Zmin equals Zmax and that
// proton number is computed) and every answer and INPUT.KR checked; only
// then the settings are kept beside the results, the result files created
// and the header of EMASS.DAT written, so that a run refused on the way
// leaves the files of an earlier one as they were. Returns the settings of
// the run, or nothing when the first answer ends the run (KEY above 2:
// EMASS.DAT is created empty). Throws ReadError for a missing input file,
// an unreadable answer (named) or an answer the run cannot use (KEY below 0,
// NDIM outside 1 to 4, a proton or mass number that is not whole, a range
// beyond the model's capacity), and WriteError when a result file cannot be
// created or written.
std::optional<DialogueRun> runDialogue(io::FreeFormReader& console, std::ostream& consoleOut,
                                       const std::filesystem::path& workDir, ResultFiles& files);

// The question of the mass-number range of proton number Z, and the range
// read. Throws ReadError for an answer that is not a whole number or an Amin
// below Z.
MassNumberRange askMassNumberRange(io::FreeFormReader& console, std::ostream& consoleOut, double Z);

// Checks a proton or mass number read from the console: it must be a whole
// number of magnitude at most maxWholeNumberAnswer.
inline constexpr double maxWholeNumberAnswer = 100000.0;
void checkWholeNumberAnswer(double value, const char* name);

// Checks the mass numbers answered for the proton number Z: whole numbers
// as above, and Amin not below Z when the range holds a nucleus.
void checkMassNumberAnswers(double Amin, double Amax, double Z);

}  // namespace emass

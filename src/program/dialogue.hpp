#pragma once
// The console dialogue that configures a run: parameter set, surface scan,
// proton-number range; it opens the data and result files of the run and
// writes the header of EMASS.DAT.
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "io/free_form.hpp"
#include "program/mass_table.hpp"
#include "program/run_settings.hpp"

namespace emass {

// The files of a run, opened by the dialogue in the working directory.
struct RunFiles {
    std::ofstream emassDat;                // EMASS.DAT, the result table
    std::optional<MassTable> massTable;    // AME2003.dat
    std::ofstream pesDat;                  // PES.DAT, open only when the scan was asked for
    std::ofstream details;                 // the details file, open only when it was asked for
    std::string detailsName;
};

// Runs the dialogue with answers from `console` and prompts to `consoleOut`,
// opening the files in `workDir`. Returns the settings of the run, or nothing
// when the first answer ends the run (KEY above 2). Throws ReadError for a
// missing input file, an unreadable answer or an answer the run cannot use
// (KEY below 0, NDIM outside 1 to 4, a proton number that is not whole), and
// WriteError when a result file cannot be created.
std::optional<RunSettings> runDialogue(io::FreeFormReader& console, std::ostream& consoleOut,
                                       const std::filesystem::path& workDir, RunFiles& files);

// The parameter set "USER": the two free-form groups of INPUT.KR read from
// `in` (also used by `emass run`). Throws ReadError naming the source.
ModelParameters readUserParameters(io::FreeFormReader& in);

// Writes `text` to a result file and flushes it, so that what is written
// survives a run that is stopped; a failed write throws WriteError. A
// terminating signal that comes meanwhile takes effect after the flush (see
// runtime/signals.hpp), so that the file never ends in a partial record.
void writeResult(std::ofstream& file, const char* fileName, const std::string& text);

// Checks a proton or mass number read from the console: it must be a whole
// number of magnitude at most maxWholeNumberAnswer.
inline constexpr double maxWholeNumberAnswer = 100000.0;
void checkWholeNumberAnswer(double value, const char* name);

}  // namespace emass

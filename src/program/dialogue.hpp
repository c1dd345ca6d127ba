#pragma once
// The console dialogue of a run: it asks for the parameter set, the surface
// scan, the shape coefficients (set USER) and the proton-number range (and,
// for a single proton number, the mass-number range), checks every answer,
// and returns the settings of the run, the same settings the options of
// `emass run` give. It touches no result file: the run does that
// (runtime/batch_run).
#include <filesystem>
#include <optional>
#include <ostream>

#include "io/free_form.hpp"
#include "program/run_settings.hpp"

namespace emass {

// Runs the dialogue with answers from `console` and prompts to `consoleOut`,
// reading INPUT.KR in `workDir` for the set USER: every question asked
// (Amin, Amax too, when Zmin equals Zmax and that proton number is
// computed) and every answer and INPUT.KR checked. Returns the settings of
// the run, or nothing when the first answer ends the run (KEY above 2).
// Throws ReadError for a missing or damaged INPUT.KR, an unreadable answer
// (named) or an answer the run cannot use (KEY below 0, NDIM outside 1 to
// 4, a proton or mass number that is not whole or an Amin below Z, a range
// beyond the model's capacity).
std::optional<RunSettings> askRunSettings(io::FreeFormReader& console, std::ostream& consoleOut,
                                          const std::filesystem::path& workDir);

// A proton or mass number read from the console must be a whole number of
// magnitude at most this.
inline constexpr double maxWholeNumberAnswer = 100000.0;

}  // namespace emass

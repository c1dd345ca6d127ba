#pragma once
// The loop over proton and mass numbers: which nuclei a run computes, in
// which order, with which experimental values.
#include <functional>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "program/compute_nucleus.hpp"
#include "program/run_settings.hpp"

namespace emass {

class MassTable;

// The mass numbers computed for a proton number when the range is not asked.
// The loop computes proton numbers from this one on (lower ones are passed
// over, and their mass-number range is never asked).
inline constexpr double kFirstComputedProtonNumber = 6.0;

struct MassNumberRange {
    double Amin;
    double Amax;
};
MassNumberRange massNumberRange(double Z);

// The nuclei of a run in loop order: the passes over Z from |Zmin| to Zmax
// (Z below 6 skipped) and over A in each pass's mass-number range, with the
// experimental values of `table`; a mass-table run (Zmin <= 0) keeps only
// the nuclei of the table with Z and N of 8 or more. When Zmin equals Zmax,
// the range of a pass is `askedRange(Z)` (the dialogue's question).
// `visit` receives every nucleus; failures of the table lookup, of
// `askedRange` and of `visit` pass on, with the nuclei before them visited.
void walkNuclei(const RunSettings& settings, const MassTable& table,
                const std::function<MassNumberRange(double Z)>& askedRange,
                const std::function<void(const NucleusInput&)>& visit);

// The nuclei of a run fixed before the first one is computed, with their
// experimental values. `askedRange` is the mass-number range the dialogue
// would read (Zmin equal to Zmax). A mass-table read error ends the list at
// the nucleus where the loop would meet it: `error` then holds it and the
// run raises it once every nucleus before it is written.
struct RunPlan {
    std::vector<NucleusInput> nuclei;
    std::optional<ReadError> error;
};
RunPlan planNuclei(const RunSettings& settings, std::optional<MassNumberRange> askedRange,
                   const MassTable& massTable);

}  // namespace emass

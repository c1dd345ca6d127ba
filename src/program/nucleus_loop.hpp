#pragma once
// The loop over proton and mass numbers: which nuclei a run computes, in
// which order, with which experimental values.
#include <optional>
#include <vector>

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

// The nuclei of a run in loop order, fixed before the first one is
// computed: the passes over Z from |Zmin| to Zmax (Z below 6 skipped) and
// over A in each pass's mass-number range, with the experimental values of
// `massTable`; a mass-table run (Zmin <= 0) keeps only the nuclei of the
// table with Z and N of 8 or more. When Zmin equals Zmax the range of the
// pass is the one answered, settings.Amin to settings.Amax
// (std::invalid_argument when it is missing).
struct RunPlan {
    std::vector<NucleusInput> nuclei;
};
RunPlan planNuclei(const RunSettings& settings, const MassTable& massTable);

}  // namespace emass

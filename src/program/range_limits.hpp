#pragma once
// What the ranges of a run can describe: nuclei the model can compute, and
// at least one of them.
//
// The shell correction of each kind fills the lowest levels pairwise and
// reads a fixed number of them, so the model computes 2 to 542 protons and
// 2 to 542 neutrons (the mirror nucleus of IMIRR 1 exchanges them and needs
// the same). A nucleus beyond that would stop the run when it is reached,
// after every nucleus before it, hours into a run: a range that reaches it
// is refused before anything is computed.
#include <optional>
#include <string>

#include "program/run_settings.hpp"

namespace emass {

inline constexpr int minimumParticleNumber = 2;
inline constexpr int maximumParticleNumber = 542;

// Why the proton-number range, and with it the mass-number range when
// Zmin equals Zmax (`Amin`, `Amax`, as answered), reaches nuclei the model
// cannot compute; nothing when it does not. Zmin and Zmax are whole, as the
// dialogue checks them. The text names the answer and its largest (or
// smallest) computable value.
std::optional<std::string> rangeBeyondCapacity(double Zmin, double Zmax, std::optional<double> Amin,
                                               std::optional<double> Amax);

// Why the ranges of `settings` hold no nucleus to compute, for a run whose
// loop found none: Zmin above Zmax, Amin above Amax, only proton numbers
// below 6, or a mass-table run whose table has no nucleus in the range.
std::string emptyRangeReason(const RunSettings& settings);

}  // namespace emass

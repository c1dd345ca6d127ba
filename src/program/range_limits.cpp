/*
 * Checks the proton and mass number ranges of a run in two directions: whether they reach nuclei
 * beyond the model's capacity, and why they turned out to hold nothing. The first check can be
 * made from the answers alone, before any computing, and stays silent on an empty range; the
 * second explains that case after the loop has found no nucleus. In both, a Zmin of 0 or below
 * selects a mass-table run that starts at its absolute value.
 */
#include "program/range_limits.hpp"

#include <cmath>

#include "program/nucleus_loop.hpp"
#include "numeric/shell_correction.hpp"

namespace emass {
namespace {

// Ties the limit in the header to the size of the level list: 542 = 2 * 272 - 2, one pair short of
// filling 272 levels. Changing either number alone stops the build.
static_assert(maximumParticleNumber == 2 * kShellCorrectionLevels - 2,
              "the shell correction fills its levels pairwise");

std::string whole(double v) { return std::to_string(static_cast<long long>(v)); }

// The first proton number of the loop that is computed (the loop passes
// over Z below 6).

}  // namespace

std::optional<std::string> rangeBeyondCapacity(double Zmin, double Zmax, std::optional<double> Amin,
                                               std::optional<double> Amax) {
    // Zmin = -20 starts at 20, while Zmin = 2 starts at the first computed proton number.
    const double firstZ = std::max(std::fabs(Zmin), kFirstComputedProtonNumber);
    if (firstZ > Zmax) return std::nullopt;  // no proton number is computed
    if (Zmax > maximumParticleNumber) {
        return "Zmax = " + whole(Zmax) + " is beyond the model, which computes at most " +
               std::to_string(maximumParticleNumber) + " protons: Zmax can be at most " +
               std::to_string(maximumParticleNumber);
    }
    const bool massTableMode = Zmin <= 0.0;
    if (Zmin == Zmax && Amin && Amax) {
        if (*Amin > *Amax) return std::nullopt;  // no mass number
        // For Z = 50, Amin = 51 leaves N = 1 and is refused with 52 as the smallest answer; Amax =
        // 593 leaves N = 543 and is refused below with 592 as the largest. Only the first problem
        // found is reported.
        if (*Amin - Zmin < minimumParticleNumber) {
            return "Amin = " + whole(*Amin) + " gives N = " + whole(*Amin - Zmin) + " for Z = " + whole(Zmin) +
                   ", below the " + std::to_string(minimumParticleNumber) +
                   " neutrons the model needs: Amin can be " + whole(Zmin + minimumParticleNumber) + " or more";
        }
        if (*Amax - Zmin > maximumParticleNumber) {
            return "Amax = " + whole(*Amax) + " gives N = " + whole(*Amax - Zmin) + " for Z = " + whole(Zmin) +
                   ", beyond the " + std::to_string(maximumParticleNumber) +
                   " neutrons the model computes: Amax can be at most " + whole(Zmin + maximumParticleNumber);
        }
        return std::nullopt;
    }
    // The mass-number ranges of the loop; a mass-table run computes only
    // the nuclei of its table and needs no more than Zmax checked.
    if (massTableMode || Zmin == Zmax) return std::nullopt;
    // The walk goes upward and stops at the first Z whose heaviest isotope has too many neutrons,
    // so the smaller Z it tried have all passed.
    for (double Z = firstZ; Z <= Zmax; Z += 1.0) {
        const MassNumberRange range = massNumberRange(Z);
        if (range.Amax - Z > maximumParticleNumber) {
            return "Zmax = " + whole(Zmax) + " reaches Z = " + whole(Z) + ", whose mass numbers go up to A = " +
                   whole(range.Amax) + " (N = " + whole(range.Amax - Z) + "), beyond the " +
                   std::to_string(maximumParticleNumber) + " neutrons the model computes: Zmax can be at most " +
                   whole(Z - 1.0);
        }
    }
    return std::nullopt;
}

// The tests run from the plainest cause to the most general, and each message relies on the
// earlier tests having failed; reordering them could name the wrong cause.
std::string emptyRangeReason(const RunSettings& s) {
    const bool massTableMode = s.Zmin <= 0.0;
    const double firstZ = std::fabs(s.Zmin);
    if (firstZ > s.Zmax) {
        return massTableMode ? "|Zmin| = " + whole(firstZ) + " is above Zmax = " + whole(s.Zmax)
                             : "Zmin = " + whole(s.Zmin) + " is above Zmax = " + whole(s.Zmax);
    }
    if (s.Zmax < kFirstComputedProtonNumber) {
        return "Zmax = " + whole(s.Zmax) + " is below 6, and proton numbers below 6 are not computed";
    }
    if (s.Zmin == s.Zmax && s.Amin && s.Amax && *s.Amin > *s.Amax) {
        return "Amin = " + whole(*s.Amin) + " is above Amax = " + whole(*s.Amax);
    }
    // Reached with Zmax of 6 or 7, which an ordinary run would compute but a mass-table run does
    // not.
    if (massTableMode && s.Zmax < 8.0) {
        return "Zmax = " + whole(s.Zmax) + " is below 8, and a mass-table run computes 8 or more protons";
    }
    if (massTableMode) {
        // The lower bound shown is the one that applies: Zmin = -3 with Zmax = 20 reads "from 8 to
        // 20".
        return "the mass table holds no nucleus with Z from " + whole(std::max(firstZ, 8.0)) + " to " +
               whole(s.Zmax) + " (and 8 or more neutrons)";
    }
    return "the ranges hold no nucleus";
}

}  // namespace emass

#pragma once
// The level of the odd nucleon of a kind: the levels of the spectrum, in
// ascending energy, are filled two nucleons (a time-reversed pair) each, so
// an odd number n of nucleons fills the (n - 1) / 2 lowest levels and puts
// the last nucleon in the next one up. Its Omega and parity are those of the
// ground state of an odd-A nucleus in the independent-particle picture.
#include <optional>

#include "spectrum/workspace.hpp"

namespace emass {

// Levels within this energy of each other count as degenerate (MeV). The
// levels of a spherical shell, solved in separate Omega blocks, agree to far
// better than this; a level spacing near the Fermi energy is hundreds of keV.
inline constexpr float kDegenerateLevelTolerance = 1.0e-3f;

struct OddNucleonLevel {
    int index = 0;  // in the ascending list `levels`, from 0
    // Another level of other Omega or parity lies within
    // kDegenerateLevelTolerance of it: which of them the odd nucleon takes is
    // not decided by the energies (at a spherical shape, the Omega of a j
    // shell; the spin is then j).
    bool degenerate = false;
};

// The level of the odd nucleon of `nucleons` in the `count` levels (ascending
// energy, as the spectrum sorts them); nothing for an even number or when the
// list holds too few levels. Of degenerate levels the first in the list is
// taken.
std::optional<OddNucleonLevel> oddNucleonLevel(const LevelRecord* levels, int count, int nucleons);

}  // namespace emass

#pragma once
// The level of the odd nucleon of a kind: the levels of the spectrum, in
// ascending energy, are filled two nucleons (a time-reversed pair) each, so
// an odd number n of nucleons fills the (n - 1) / 2 lowest levels and puts
// the last nucleon in the next one up. Its Omega and parity are those of the
// ground state of an odd-A nucleus in the independent-particle picture.
//
// The lowest-quasiparticle rule instead: with pairing, the odd nucleon's
// level is the one whose blocking gives the odd system its lowest energy.
// Each level k of the pairing window of the odd number n is blocked in turn
// (it holds the odd nucleon, e_k), the other levels of the window take the
// (n - 1) / 2 pairs the window holds in BCS (or Lipkin-Nogami) with the
// strength G, and the level of the lowest total e_k + E_pairs(k) is taken.
// This is blocked BCS, which the pairing correction itself solves for the
// level above the pairs; the energies it compares are near
// sqrt((e_k - lambda)^2 + Delta^2) above the even core. Without a gap the
// energies are the sharp ones and the rule is the plain one.
#include <optional>

#include "core/pairing_settings.hpp"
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
    // Of the lowest-quasiparticle rule: how much lower the odd system's
    // energy is with this level blocked than with the level above the pairs
    // (MeV, 0 when they are the same level), and the gap and Fermi level of
    // the pairs with it blocked (0 for the plain rule).
    double gain = 0.0;
    double gap = 0.0;
    double fermi = 0.0;
};

// The level of the odd nucleon of `nucleons` in the `count` levels (ascending
// energy, as the spectrum sorts them); nothing for an even number or when the
// list holds too few levels. Of degenerate levels the first in the list is
// taken.
std::optional<OddNucleonLevel> oddNucleonLevel(const LevelRecord* levels, int count, int nucleons);

// The level of the odd nucleon by the lowest-quasiparticle rule (blocked
// pairing, above) with `method` (BCS or Lipkin-Nogami) and the strength G
// (MeV) on the first `count` levels (ascending), in the window of
// numeric/pairing.hpp's pairingWindow(nucleons, count). Totals within
// kDegenerateLevelTolerance of the lowest count as equal: of those the level
// above the pairs if it is one, else the first in the list. Nothing for an
// even number or too few levels, as oddNucleonLevel; the plain rule's level
// for fewer than 3 nucleons, method None or a strength that is not a
// positive number.
std::optional<OddNucleonLevel> quasiparticleOddNucleonLevel(const LevelRecord* levels, int count, int nucleons,
                                                            PairingMethod method, double strength);

}  // namespace emass

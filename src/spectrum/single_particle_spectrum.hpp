#pragma once
// The single-particle spectrum of one particle kind at the current shape and
// its shell correction.
#include "spectrum/workspace.hpp"
#include "woods_saxon/calculation.hpp"

namespace emass {

// Builds the quadrature rules and tables, diagonalises every (Omega, parity)
// block, sorts the levels (calc.spectrum->levelEnergy, and ->levels with the
// 2 Omega and parity of each) and stores the shell correction of
// calc.currentKind in calc.shellCorrection. Stops ("NDLAGR", "NDHERM",
// "NDMAX", those of the basis and matrix, and "NDLEVELS" when fewer than the
// 272 levels of the shell correction come out) throw StopError.
void singleParticleSpectrum(Calculation& calc, float hbarOmegaPerp, float hbarOmegaZ, int NMAX,
                            float radiusScale, int reflectionSymmetry);

// Sorts levels[0 .. count) by ascending energy, levels of equal energy in
// the order of their sequence numbers, NaN last. blockStart[0 .. blocks]
// bounds the runs that the blocks produced (blockStart[blocks] = count); runs
// in ascending order are merged, in `scratch` (count entries), and
// blockStart is overwritten. Any input order gives the same sorted list.
void sortLevels(LevelRecord* levels, LevelRecord* scratch, int count, int* blockStart, int blocks);

}  // namespace emass

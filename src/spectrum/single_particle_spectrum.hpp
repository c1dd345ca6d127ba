#pragma once
// The single-particle spectrum of one particle kind at the current shape and
// its shell correction.
#include <vector>

#include "core/calculation_events.hpp"
#include "core/pairing_settings.hpp"
#include "numeric/pairing.hpp"
#include "spectrum/basis_settings.hpp"
#include "spectrum/level_composition.hpp"
#include "spectrum/mesh_tables.hpp"
#include "spectrum/workspace.hpp"

namespace emass {

// What one spectrum call computes for, besides the settings of the basis.
struct SpectrumRequest {
    float hbarOmegaPerp = 0.0f;  // oscillator quanta (MeV)
    float hbarOmegaZ = 0.0f;
    int NMAX = 0;                // highest oscillator shell of the basis
    float radiusScale = 0.0f;    // fm per unit of the mesh coordinates
    ReflectionSymmetry reflectionSymmetry = ReflectionSymmetry::Symmetric;
    float zShift = 0.0f;         // z of the shape's origin on the axial mesh (units of radiusScale)
    float oscillatorMassFactor = 0.0f;
    int A = 0;                   // mass number (the width of the smoothing)
    int particles = 0;           // nucleons of the kind (2 .. 542)
    int kind = 0;                // 0 = neutrons, 1 = protons (for the records)
    PairingSettings pairing;     // the pairing correction asked for (none by default)
};

// The outcome of a spectrum call. The call does not judge it: a block whose
// eigenvalues did not converge is noted in the records and counted here,
// and its levels (of no meaning) enter the list; the caller decides.
struct SpectrumResult {
    float shellCorrection = 0.0f;  // MeV
    // The pairing correction of the kind from the same levels and the
    // smoothed density at the smoothed Fermi level (0 when not asked for).
    PairingCorrection pairing;
    int unconvergedBlocks = 0;     // blocks whose eigen-solver did not converge
    bool levelsFinite = true;      // every level of the list is a finite number
    bool converged() const { return unconvergedBlocks == 0; }
};

// Builds the quadrature rules and tables, takes the potentials at the used
// mesh points from `potentials`, diagonalises every (Omega, parity) block,
// sorts the levels (ws.levelEnergy, and ws.levels with the 2 Omega and parity
// of each) and returns the shell correction of the kind. Stops ("NDLAGR",
// "NDHERM", "NDMAX", those of the basis and matrix, and "NDLEVELS" when fewer
// than the 272 levels of the shell correction come out) throw StopError; a
// stop thrown by `potentials` passes through. Its records (BlockNotConverged
// for a block whose eigenvalues did not converge, in the order of the blocks,
// ShellCorrectionNotConverged for a shell correction whose Fermi level did
// not converge) go to `records` as they happen, so that a stop in the block
// loop comes after the records of the blocks before it.
SpectrumResult singleParticleSpectrum(SpectrumWorkspace& ws, const BasisSettings& settings,
                                      const SpectrumRequest& request, const MeshPotentialFunction& potentials,
                                      EventSink& records);

// The spectrum with the make-up of every level.
struct LabelledSpectrum {
    SpectrumResult result;
    // compositions[j] belongs to ws.levels[j] of the sorted list.
    std::vector<LevelComposition> compositions;
};

// singleParticleSpectrum with the eigenvectors of every block: the same
// level list, bit for bit (the solver with eigenvectors gives the
// eigenvalues of the one without), the same shell correction and stops, and
// the composition of each level. Only for a look at the levels: the vectors
// cost time that the energy does not spend.
LabelledSpectrum labelledSingleParticleSpectrum(SpectrumWorkspace& ws, const BasisSettings& settings,
                                                const SpectrumRequest& request,
                                                const MeshPotentialFunction& potentials, EventSink& records);

// Sorts levels[0 .. count) by ascending energy, levels of equal energy in
// the order of their sequence numbers, NaN last. blockStart[0 .. blocks]
// bounds the runs that the blocks produced (blockStart[blocks] = count); runs
// in ascending order are merged, in `scratch` (count entries), and
// blockStart is overwritten. Any input order gives the same sorted list.
void sortLevels(LevelRecord* levels, LevelRecord* scratch, int count, int* blockStart, int blocks);

}  // namespace emass

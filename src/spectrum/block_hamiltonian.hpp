#pragma once
// The Hamiltonian matrix of one (Omega, parity) block in the oscillator basis.
#include "spectrum/mesh_tables.hpp"
#include "spectrum/workspace.hpp"

namespace emass {

// Fills rows and columns 1 .. blockDimension of the workspace's block matrix
// (both triangles) for the states of ws.basis, from the normalisation, radial
// and axial tables of the workspace. Throws StopError "NDSFACT" when
// Lambda + n_rho of a state exceeds the table of sqrt(m!).
void fillBlockHamiltonian(SpectrumWorkspace& ws, const SpectrumConstants& constants, int ILPUNL);

}  // namespace emass

#pragma once
// The microscopic (shell) correction of one particle kind for a nucleus at a
// shape: establishes the whole Woods–Saxon state of the calculation afresh
// and runs the single-particle spectrum of the kind.
#include "spectrum/single_particle_spectrum.hpp"
#include "woods_saxon/calculation.hpp"

namespace emass {

// A and Z are truncated to integers (N = A - Z); the shape coefficients and
// the central depth, radius and diffuseness are rounded to single precision.
// kind: 0 = neutrons, 1 = protons. result receives the shell correction of
// the kind in MeV. A proton call sets up the geometry in a neutron-kind pass
// first and then computes the spectrum in a proton-kind pass.
void microscopicCorrection(Calculation& calc, const double& A, const double& Z, const double& BETA2,
                           const double& BETA3, const double& BETA4, const double& BETA5,
                           const double& BETA6, const double& depth, const double& radius,
                           const double& diffuseness, const double& spinOrbitLambda, const int& kind,
                           double& result);

// The spectrum of calc.currentKind in the state a pass has set up (nucleus,
// potential parameters, shape and surface mesh), for the oscillator quanta
// and the basis size given; the potentials at the mesh points are those of
// mesh_potentials.hpp.
SpectrumResult passSpectrum(Calculation& calc, float hbarOmegaPerp, float hbarOmegaZ, int NMAX);

}  // namespace emass

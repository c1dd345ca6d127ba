#pragma once
// The microscopic (shell) correction of one particle kind for a nucleus at a
// shape: establishes the whole Woods–Saxon state of the calculation afresh
// and runs the single-particle spectrum of the kind.
#include <vector>

#include "core/microscopic_request.hpp"
#include "spectrum/single_particle_spectrum.hpp"
#include "woods_saxon/calculation.hpp"

namespace emass {

// The shell correction (MeV) of request.kind (0 = neutrons, 1 = protons),
// plus its pairing correction when request.pairing asks for one.
// A and Z are truncated to integers (N = A - Z); the shape coefficients and
// the central depth, radius and diffuseness are rounded to single precision.
// A proton call sets up the geometry in a neutron-kind pass first and then
// computes the spectrum in a proton-kind pass. The level list of the call
// stays in calc.spectrum. Besides the stops of the geometry and the
// spectrum, a spectrum that cannot be trusted stops the call after noting
// why in calc.records (SpectrumNotSound): StopError("QLNOCONV") when the eigenvalues of a block
// did not converge, "LEVELNAN" when a level and "SHELLNAN" when the shell
// correction is not a finite number.
double microscopicCorrection(Calculation& calc, const MicroscopicRequest& request);

// The shell correction of a call and the make-up of its levels.
struct LabelledCorrection {
    double shellCorrection = 0.0;  // MeV: the result of the call (with the pairing correction when asked for)
    float shell = 0.0f;            // the shell correction alone (MeV)
    PairingCorrection pairing;     // the pairing correction of the kind (value 0 when not asked for)
    // compositions[j] belongs to calc.spectrum->levels[j].
    std::vector<LevelComposition> compositions;
};

// microscopicCorrection with the composition of every level (eigenvectors
// of every block): the same levels bit for bit, the same shell correction
// and stops.
LabelledCorrection labelledMicroscopicCorrection(Calculation& calc, const MicroscopicRequest& request);

// The spectrum of calc.currentKind in the state a pass has set up (nucleus,
// potential parameters, shape and surface mesh), for the oscillator quanta
// and the basis size given; the potentials at the mesh points are those of
// mesh_potentials.hpp.
SpectrumResult passSpectrum(Calculation& calc, float hbarOmegaPerp, float hbarOmegaZ, int NMAX);

}  // namespace emass

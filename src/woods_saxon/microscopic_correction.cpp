#include "woods_saxon/microscopic_correction.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/errors.hpp"

#include "geometry/surface_distance.hpp"
#include "woods_saxon/geometry_setup.hpp"
#include "woods_saxon/mesh_potentials.hpp"
#include "woods_saxon/potential_parameters.hpp"

namespace emass {

namespace {

// A spectrum whose levels cannot be trusted ends the run: a block whose
// eigenvalues did not converge, a level or a shell correction that is not a
// finite number (a shape or potential beyond single precision, say). The
// records say which, then the stop text names it.
void stopUnlessSound(const SpectrumResult& spectrum, int kind, EventSink& records) {
    auto stop = [&records, kind](SpectrumNotSound::Reason reason, const char* stopText) {
        records.note(SpectrumNotSound{kind, reason});
        throw StopError(stopText);
    };
    using Reason = SpectrumNotSound::Reason;
    if (!spectrum.converged()) stop(Reason::BlockNotConverged, "QLNOCONV");
    if (!spectrum.levelsFinite) stop(Reason::LevelNotFinite, "LEVELNAN");
    if (!std::isfinite(spectrum.shellCorrection)) stop(Reason::ShellCorrectionNotFinite, "SHELLNAN");
}

// The request of the spectrum of calc.currentKind in the state of a pass.
SpectrumRequest passRequest(const Calculation& calc, float hbarOmegaPerp, float hbarOmegaZ, int NMAX) {
    const NuclearShape& shape = calc.shape;
    SpectrumRequest request;
    request.hbarOmegaPerp = hbarOmegaPerp;
    request.hbarOmegaZ = hbarOmegaZ;
    request.NMAX = NMAX;
    request.radiusScale = shape.radiusScale;
    request.reflectionSymmetry = shape.reflectionSymmetry;
    request.zShift = shape.centreOfMassShift;
    request.oscillatorMassFactor = calc.ws.oscillatorMassFactor;
    request.A = calc.nucleus.A;
    request.particles = calc.currentKind == Proton ? calc.nucleus.Z : calc.nucleus.N;
    request.kind = calc.currentKind;
    request.pairing = calc.pairing;
    return request;
}

// The microscopic correction with the spectrum of the kind's pass computed
// by spectrumOfPass(calc, hbarOmegaPerp, hbarOmegaZ, NMAX).
template <class Spectrum>
double correctionWith(Calculation& calc, const MicroscopicRequest& request, Spectrum&& spectrumOfPass) {
    const int kind = request.kind;
    if (kind != Neutron && kind != Proton) {
        throw std::invalid_argument("microscopicCorrection: kind must be 0 (neutrons) or 1 (protons)");
    }

    // Settings of the basis and the quadrature.
    BasisSettings& basis = calc.basis;
    basis = BasisSettings{};
    calc.shape.reflectionSymmetry = ReflectionSymmetry::Symmetric;
    calc.mesh.meshIntervals = 50;

    // The pairing correction asked for, added to the shell correction.
    calc.pairing = PairingSettings{static_cast<PairingMethod>(request.pairing), request.pairingGap};
    if (request.pairing < 0 || request.pairing > static_cast<int>(PairingMethod::LipkinNogami)) {
        throw std::invalid_argument("microscopicCorrection: pairing must be 0 (none), 1 (BCS) or 2 (Lipkin-Nogami)");
    }

    // The nucleus.
    WoodsSaxonNucleus& nucleus = calc.nucleus;
    nucleus.Z = static_cast<int>(request.Z);
    nucleus.A = static_cast<int>(request.A);
    nucleus.N = nucleus.A - nucleus.Z;
    nucleus.Zf = static_cast<float>(nucleus.Z);
    nucleus.Af = static_cast<float>(nucleus.A);

    // The shape; an odd multipole above 1.0e-9 breaks reflection symmetry.
    NuclearShape& shape = calc.shape;
    shape.BETA2 = static_cast<float>(request.beta2);
    shape.BETA3 = static_cast<float>(request.beta3);
    shape.BETA4 = static_cast<float>(request.beta4);
    shape.BETA5 = static_cast<float>(request.beta5);
    shape.BETA6 = static_cast<float>(request.beta6);
    if (std::fabs(shape.BETA3) > 1.0e-9f || std::fabs(shape.BETA5) > 1.0e-9f) shape.reflectionSymmetry = ReflectionSymmetry::Asymmetric;

    // The oscillator quanta of the neutron-kind pass serve both passes; the
    // pass of the kind asked for computes the spectrum.
    float hbarOmegaPerp = 0.0f;
    float hbarOmegaZ = 0.0f;
    float shellCorrection = 0.0f;
    double pairingCorrection = 0.0;
    auto pass = [&](int passKind, bool computeSpectrum) {
        calc.currentKind = passKind;
        const int NMAX = passKind == Proton ? basis.NMAXProton : basis.NMAXNeutron;
        if (calc.mesh.meshIntervals % 2 != 0) calc.mesh.meshIntervals += 1;
        calc.ws.VO = static_cast<float>(request.depth);
        calc.ws.RO = static_cast<float>(request.radius);
        calc.ws.AVO = static_cast<float>(request.diffuseness);
        setupPotentialParameters(calc.ws, request.spinOrbitLambda, nucleus.Z, nucleus.N);
        setupGeometry(calc, hbarOmegaPerp, hbarOmegaZ);
        if (!computeSpectrum) return;
        buildSurfaceMesh(calc.mesh, shape);
        const SpectrumResult spectrum = spectrumOfPass(calc, hbarOmegaPerp, hbarOmegaZ, NMAX);
        stopUnlessSound(spectrum, passKind, *calc.records);
        shellCorrection = spectrum.shellCorrection;
        pairingCorrection = spectrum.pairing.value;
    };
    if (kind == Neutron) {
        pass(Neutron, true);
    } else {
        pass(Neutron, false);
        pass(Proton, true);
    }
    // Without pairing the shell correction alone, as it always was.
    if (!calc.pairing.enabled()) return static_cast<double>(shellCorrection);
    return static_cast<double>(shellCorrection) + pairingCorrection;
}

}  // namespace

SpectrumResult passSpectrum(Calculation& calc, float hbarOmegaPerp, float hbarOmegaZ, int NMAX) {
    return singleParticleSpectrum(*calc.spectrum, calc.basis, passRequest(calc, hbarOmegaPerp, hbarOmegaZ, NMAX),
                                  [&calc](float z, float rho) { return meshPotential(calc, z, rho); },
                                  *calc.records);
}

double microscopicCorrection(Calculation& calc, const MicroscopicRequest& request) {
    return correctionWith(calc, request, passSpectrum);
}

LabelledCorrection labelledMicroscopicCorrection(Calculation& calc, const MicroscopicRequest& request) {
    LabelledCorrection out;
    out.shellCorrection =
        correctionWith(calc, request, [&out](Calculation& c, float hbarOmegaPerp, float hbarOmegaZ, int NMAX) {
            LabelledSpectrum labelled = labelledSingleParticleSpectrum(
                *c.spectrum, c.basis, passRequest(c, hbarOmegaPerp, hbarOmegaZ, NMAX),
                [&c](float z, float rho) { return meshPotential(c, z, rho); }, *c.records);
            out.compositions = std::move(labelled.compositions);
            out.pairing = labelled.result.pairing;
            out.shell = labelled.result.shellCorrection;
            return labelled.result;
        });
    return out;
}

}  // namespace emass

#include "woods_saxon/microscopic_correction.hpp"

#include <cmath>
#include <stdexcept>

#include "geometry/surface_distance.hpp"
#include "woods_saxon/geometry_setup.hpp"
#include "woods_saxon/mesh_potentials.hpp"
#include "woods_saxon/potential_parameters.hpp"

namespace emass {

SpectrumResult passSpectrum(Calculation& calc, float hbarOmegaPerp, float hbarOmegaZ, int NMAX) {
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
    return singleParticleSpectrum(*calc.spectrum, calc.basis, request,
                                  [&calc](float z, float rho) { return meshPotential(calc, z, rho); },
                                  *calc.console);
}

void microscopicCorrection(Calculation& calc, const double& A, const double& Z, const double& BETA2,
                           const double& BETA3, const double& BETA4, const double& BETA5,
                           const double& BETA6, const double& depth, const double& radius,
                           const double& diffuseness, const double& spinOrbitLambda, const int& kind,
                           double& result) {
    if (kind != Neutron && kind != Proton) {
        throw std::invalid_argument("microscopicCorrection: kind must be 0 (neutrons) or 1 (protons)");
    }

    // Settings of the basis and the quadrature.
    BasisSettings& basis = calc.basis;
    basis.NMAXProton = 19;
    basis.NMAXNeutron = 19;
    basis.energyCutOff = 500.0f;
    basis.ILPUNH = 35;
    basis.ILPUNL = 19;
    basis.hermiteTolerance = 1.0e-10f;
    basis.laguerreTolerance = 1.0e-10f;
    basis.oscillatorFactor = 1.2f;
    calc.shape.reflectionSymmetry = 2;
    calc.mesh.meshIntervals = 50;

    // The nucleus.
    WoodsSaxonNucleus& nucleus = calc.nucleus;
    nucleus.Z = static_cast<int>(Z);
    nucleus.A = static_cast<int>(A);
    nucleus.N = nucleus.A - nucleus.Z;
    nucleus.Zf = static_cast<float>(nucleus.Z);
    nucleus.Af = static_cast<float>(nucleus.A);

    // The shape; an odd multipole above 1.0e-9 breaks reflection symmetry.
    NuclearShape& shape = calc.shape;
    shape.BETA2 = static_cast<float>(BETA2);
    shape.BETA3 = static_cast<float>(BETA3);
    shape.BETA4 = static_cast<float>(BETA4);
    shape.BETA5 = static_cast<float>(BETA5);
    shape.BETA6 = static_cast<float>(BETA6);
    if (std::fabs(shape.BETA3) > 1.0e-9f || std::fabs(shape.BETA5) > 1.0e-9f) shape.reflectionSymmetry = 1;

    // The oscillator quanta of the neutron-kind pass serve both passes.
    float hbarOmegaPerp = 0.0f;
    float hbarOmegaZ = 0.0f;
    auto pass = [&](int passKind, bool computeSpectrum) {
        calc.currentKind = passKind;
        const int NMAX = passKind == Proton ? basis.NMAXProton : basis.NMAXNeutron;
        if (calc.mesh.meshIntervals % 2 != 0) calc.mesh.meshIntervals += 1;
        calc.ws.VO = static_cast<float>(depth);
        calc.ws.RO = static_cast<float>(radius);
        calc.ws.AVO = static_cast<float>(diffuseness);
        setupPotentialParameters(calc.ws, spinOrbitLambda, nucleus.Z, nucleus.N, calc.currentKind);
        setupGeometry(calc, hbarOmegaPerp, hbarOmegaZ);
        if (!computeSpectrum) return;
        buildSurfaceMesh(calc.mesh, shape);
        calc.shellCorrection[passKind] = passSpectrum(calc, hbarOmegaPerp, hbarOmegaZ, NMAX).shellCorrection;
    };
    if (kind == Neutron) {
        pass(Neutron, true);
    } else {
        pass(Neutron, false);
        pass(Proton, true);
    }

    result = static_cast<double>(calc.shellCorrection[kind]);
}

}  // namespace emass

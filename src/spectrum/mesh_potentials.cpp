/*
 * Samples the central and spin-orbit potentials at the mesh nodes and stores them in the spectrum
 * workspace. The quadrature nodes and the shape's centre-of-mass shift must be set beforehand,
 * since both fix the sampled points.
 */
#include <cmath>

#include "geometry/coulomb.hpp"
#include "geometry/surface_distance.hpp"
#include "spectrum/mesh_tables.hpp"

namespace emass {

float spinOrbitFormFactor(Calculation& calc, float z, float rho) {
    const WoodsSaxonParameters& ws = calc.ws;
    // Dividing both coordinates by s stretches the surface by that factor: with s = 1.1, the point
    // z = 1.1 is measured as z = 1. At d = 0 the result is VSO / 2.
    const float s = ws.RV / ws.RO;
    const float d = surfaceDistance(calc, z / s, rho / s);
    return ws.VSO / (std::exp(d * (ws.RV / ws.ASO)) + 1.0f);
}

void buildMeshPotentials(Calculation& calc, const SpectrumConstants& constants, int reflectionSymmetry) {
    SpectrumWorkspace& ws = *calc.spectrum;
    const int radialPoints = calc.basis.ILPUNL;
    const int axialPoints = calc.basis.ILPUNH;
    const float shift = calc.shape.centreOfMassShift;
    const bool protons = calc.currentKind == Proton;
    for (int i = 1; i <= radialPoints; ++i) {
        const float rho = std::sqrt(ws.laguerreNodes[i - 1]) * constants.bPerpR;
        for (int k = 1; k <= axialPoints; ++k) {
            const float node = ws.hermiteNodes[k - 1];
            if (!axialNodeUsed(node, reflectionSymmetry)) continue;
            const float z = node * constants.bZR + shift;
            ws.centralOnMesh(i, k) = centralPotential(calc, z, rho);
            ws.spinOrbitOnMesh(i, k) = spinOrbitFormFactor(calc, z, rho);
            // Has to follow the assignment of the central potential, which overwrites the entry.
            if (protons) ws.centralOnMesh(i, k) += coulombPotential(calc, z, rho);
        }
    }
}

}  // namespace emass

/*
 * Evaluates the potentials at one point from its distance to the surface, reading the mesh, shape
 * and parameters that the pass must already have set in the context.
 */
#include "woods_saxon/mesh_potentials.hpp"

#include <cmath>

#include "geometry/coulomb.hpp"
#include "geometry/surface_distance.hpp"

namespace emass {

float centralPotential(Calculation& calc, float z, float rho) {
    const float d = surfaceDistance(calc.mesh, calc.shape, *calc.records, z, rho).distance;
    const WoodsSaxonParameters& ws = calc.ws;
    const float ratio = ws.RO / ws.AVO;
    // On the surface d = 0, so the result is VO / 2; a large positive d drives it to zero.
    return ws.VO / (1.0f + std::exp(d * ratio));
}

float spinOrbitFormFactor(Calculation& calc, float z, float rho) {
    const WoodsSaxonParameters& ws = calc.ws;
    const float s = ws.RV / ws.RO;
    // Dividing the point by s lets the one surface mesh serve a spin-orbit surface scaled by RV /
    // RO; with RV = RO, s is 1 and the point is unchanged.
    const float d = surfaceDistance(calc.mesh, calc.shape, *calc.records, z / s, rho / s).distance;
    return ws.VSO / (std::exp(d * (ws.RV / ws.ASO)) + 1.0f);
}

float coulombPotential(Calculation& calc, float z, float rho) {
    return coulombPotential(calc.coulombNodes, calc.shape, calc.nucleus.Zf, calc.ws.RO, z, rho);
}

MeshPotential meshPotential(Calculation& calc, float z, float rho) {
    float central = centralPotential(calc, z, rho);
    const float spinOrbit = spinOrbitFormFactor(calc, z, rho);
    if (calc.currentKind == Proton) central += coulombPotential(calc, z, rho);
    return {central, spinOrbit};
}

}  // namespace emass

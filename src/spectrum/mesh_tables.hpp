#pragma once
// The potentials on the quadrature mesh, the radial tables of the basis
// functions at the radial nodes and the axial integrals of the potentials for
// all pairs of Hermite orders. Built once per spectrum call, read by every
// block matrix.
#include <functional>

#include "spectrum/workspace.hpp"

namespace emass {

// Oscillator constants of one spectrum call.
struct SpectrumConstants {
    float halfPerp;       // hbarOmegaPerp / 2
    float halfZ;          // hbarOmegaZ / 2
    float bPerpR;         // perpendicular oscillator length in units of radiusScale
    float bZR;            // axial oscillator length in units of radiusScale
    float soPerpFactor;   // spin-orbit factor of the diagonal (Lambda Sigma) term
    float soMixedFactor;  // spin-orbit factor of the Lambda-changing term
};

SpectrumConstants spectrumConstants(float hbarOmegaPerp, float hbarOmegaZ, float radiusScale,
                                    float oscillatorMassFactor);

// The central potential (with the Coulomb potential for protons) and the
// spin-orbit form factor at one point of the quadrature mesh, MeV.
struct MeshPotential {
    float central;
    float spinOrbit;
};
// The potentials at (z, rho), in units of radiusScale, z measured from the
// origin of the shape.
using MeshPotentialFunction = std::function<MeshPotential(float z, float rho)>;

// centralOnMesh and spinOrbitOnMesh at the used nodes of the mesh, from
// `potentials` at the nodes of the quadrature rules of the workspace, radial
// node by radial node; zShift moves the axial nodes to the origin of the shape.
void buildMeshPotentials(SpectrumWorkspace& ws, const SpectrumConstants& constants, int ILPUNL, int ILPUNH,
                         float zShift, ReflectionSymmetry reflectionSymmetry, const MeshPotentialFunction& potentials);

// laguerreOnMesh, laguerreSlope (n = 0 .. NMAX/2, Lambda = 0 .. NMAX) and
// nodePower (p = -1 .. NMAX) at the ILPUNL radial nodes.
void buildRadialTables(SpectrumWorkspace& ws, int ILPUNL, int NMAX);

// zIntegralCentral and zIntegralSpinOrbit for the orders 1 .. NMAX+2: the
// diagonal and first off-diagonal by direct sums over the used axial nodes,
// the rest by the Hermite recurrence. For a reflection-symmetric shape the odd
// differences of orders are neither formed nor read. Then the axial slopes
// spinOrbitBraSlope and spinOrbitKetSlope that the block matrix reads.
void buildAxialIntegrals(SpectrumWorkspace& ws, int ILPUNL, int ILPUNH, int NMAX, ReflectionSymmetry reflectionSymmetry);

// A node of the axial rule enters the sums unless the shape is
// reflection-symmetric and the node lies above the origin.
inline bool axialNodeUsed(float node, ReflectionSymmetry reflectionSymmetry) {
    return !(reflectionSymmetry == ReflectionSymmetry::Symmetric && node > 0.0f);
}

}  // namespace emass

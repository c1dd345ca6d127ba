#pragma once
// The deformed Woods–Saxon potential of the pass under way at a point
// (z, rho), in units of radiusScale: the central potential and the
// spin-orbit form factor on the distance to the surface, and for protons the
// Coulomb potential of the other protons.
#include "spectrum/mesh_tables.hpp"
#include "woods_saxon/calculation.hpp"

namespace emass {

// VO / (1 + exp(d RO / AVO)) with d the surface distance of (z, rho).
float centralPotential(Calculation& calc, float z, float rho);

// Spin-orbit form factor VSO / (exp(d RV/ASO) + 1), d the surface distance of
// the point rescaled by RV/RO.
float spinOrbitFormFactor(Calculation& calc, float z, float rho);

// The Coulomb potential of the other Z - 1 protons (geometry/coulomb.hpp).
float coulombPotential(Calculation& calc, float z, float rho);

// The potentials the spectrum of calc.currentKind reads at one mesh point:
// the central potential, plus the Coulomb potential for protons, and the
// spin-orbit form factor.
MeshPotential meshPotential(Calculation& calc, float z, float rho);

}  // namespace emass

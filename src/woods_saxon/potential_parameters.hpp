#pragma once
#include "woods_saxon/records.hpp"

namespace emass {

// Completes the spin-orbit part of `ws` (VSO, RV, ASO, oscillatorMassFactor)
// from VO, RO, AVO and the spin-orbit strength lambda; both kinds share one
// form of the spin-orbit part. A = Z + N below 2 throws StopError (its text
// names the mass number), since the recoil factor (A - 1) / A vanishes there.
void setupPotentialParameters(WoodsSaxonParameters& ws, double spinOrbitLambda, int Z, int N);

}  // namespace emass

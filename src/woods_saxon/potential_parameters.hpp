#pragma once
#include "woods_saxon/records.hpp"

namespace emass {

// Completes the spin-orbit part of `ws` from VO, RO, AVO. Rejects A < 2.
void setupPotentialParameters(WoodsSaxonParameters& ws, double spinOrbitLambda, int Z, int N, int kind);

}  // namespace emass

#pragma once
// Signed distance of a point (z, rho) to the nuclear surface, and the central
// Woods–Saxon potential built on it. Coordinates in units of radiusScale.
#include "woods_saxon/calculation.hpp"

namespace emass {

void buildSurfaceMesh(Calculation& calc);
float surfaceDistance(Calculation& calc, float z, float rho);
float centralPotential(Calculation& calc, float z, float rho);
float distanceSlope(Calculation& calc, float theta);
struct SlopeAndCurvature { float F; float dF; };
SlopeAndCurvature distanceSlopeAndCurvature(Calculation& calc, float theta);

}  // namespace emass

#pragma once
// Signed distance of a point (z, rho) to the nuclear surface, and the central
// Woods–Saxon potential built on it. Coordinates in units of radiusScale; the
// surface is r = R(cos theta) of woods_saxon/surface.hpp, theta measured from
// the positive z axis.
#include "woods_saxon/calculation.hpp"

namespace emass {

// Fills calc.mesh (cos, sin, R and dR/dtheta on the polar-angle mesh from pi
// down to 0, and the scan limit) for the current shape from meshIntervals and
// reflectionSymmetry. meshIntervals must lie in 2 .. capacity - 1
// (std::invalid_argument otherwise).
void buildSurfaceMesh(Calculation& calc);

// Shortest distance of (z, rho), rho >= 0, not the origin, to the surface,
// negative inside or on the surface, times volumeConstant. Rewrites calc.point.
// Throws StopError("BISEC") after its console record when a bracket of the
// minimum search is invalid, StopError("RSURNEGA") on a negative radius.
float surfaceDistance(Calculation& calc, float z, float rho);

// VO / (1 + exp(d RO / AVO)) with d = surfaceDistance(z, rho).
float centralPotential(Calculation& calc, float z, float rho);

// F(theta) = (1/2) d(D^2)/dtheta, D the distance from the point of calc.point
// to the surface point at theta (cos and sin evaluated directly).
float distanceSlope(Calculation& calc, float theta);

// F(theta) and F'(theta) = (1/2) d^2(D^2)/dtheta^2, with sin theta taken as
// +sqrt(1 - cos^2 theta); F' is also stored in calc.point.lastCurvature.
struct SlopeAndCurvature { float F; float dF; };
SlopeAndCurvature distanceSlopeAndCurvature(Calculation& calc, float theta);

}  // namespace emass

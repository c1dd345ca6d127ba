#pragma once
// Signed distance of a point (z, rho) to the nuclear surface. Coordinates in
// units of radiusScale; the surface is r = R(cos theta) of shape/surface.hpp,
// theta measured from the positive z axis.
#include "core/calculation_events.hpp"
#include "geometry/workspace.hpp"
#include "shape/surface.hpp"

namespace emass {

// Fills `mesh` (cos, sin, R and dR/dtheta on the polar-angle mesh from pi
// down to 0, and the scan limit) for `shape` from meshIntervals and
// reflectionSymmetry. meshIntervals must lie in 2 .. capacity - 1
// (std::invalid_argument otherwise).
void buildSurfaceMesh(SurfaceMesh& mesh, const NuclearShape& shape);

// The distance of a point and the polar data of the point it was measured
// for (after the fold onto the lower half of a reflection-symmetric shape).
struct SurfaceDistance {
    float distance;
    PointFrame point;
};

// Shortest distance of (z, rho), rho >= 0, not the origin, to the surface of
// `shape`, whose mesh is `mesh`, negative inside or on the surface, times
// volumeConstant. Throws StopError("BISEC") after noting BisectionOutOfRange
// in `records` when a
// bracket of the minimum search is invalid, StopError("RSURNEGA") on a
// negative radius.
SurfaceDistance surfaceDistance(const SurfaceMesh& mesh, const NuclearShape& shape, EventSink& records, float z,
                                float rho);

// F(theta) = (1/2) d(D^2)/dtheta, D the distance from the point p to the
// surface point at theta (cos and sin evaluated directly).
float distanceSlope(const NuclearShape& shape, const PointFrame& p, float theta);

// F(theta) and F'(theta) = (1/2) d^2(D^2)/dtheta^2, with sin theta taken as
// +sqrt(1 - cos^2 theta).
struct SlopeAndCurvature { float F; float dF; };
SlopeAndCurvature distanceSlopeAndCurvature(const NuclearShape& shape, const PointFrame& p, float theta);

}  // namespace emass

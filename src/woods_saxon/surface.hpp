#pragma once
// The nuclear surface r = R(x), x = cos(theta), as a polynomial of degree 6.
#include "woods_saxon/records.hpp"

namespace emass {

// c0..c6, d0..d5, e0..e4 from BETA2..BETA6.
void shapeCoefficients(NuclearShape& shape);
// U1, U2; throws StopError("ZERU1U2").
void checkPoles(NuclearShape& shape);
// R(x); throws StopError("RSURNEGA") below -1.0e-7.
float surfaceRadius(const NuclearShape& shape, float x);
float surfaceRadiusSlope(const NuclearShape& shape, float x);
float surfaceRadiusCurvature(const NuclearShape& shape, float x);

}  // namespace emass

#pragma once
// The nuclear surface r = R(x), x = cos(theta), as a polynomial of degree 6
// in x, and the geometry derived from it.
#include <array>

#include "core/reflection_symmetry.hpp"

namespace emass {

// The nuclear surface R(x) = 1 + sum_l BETA_l Y_l0(x) (before the volume
// constant), its expansion in powers of x, and the scales derived from it.
struct NuclearShape {
    float BETA2 = 0.0f, BETA3 = 0.0f, BETA4 = 0.0f, BETA5 = 0.0f, BETA6 = 0.0f;
    ReflectionSymmetry reflectionSymmetry = ReflectionSymmetry::Symmetric;
    std::array<float, 7> surfaceCoefficients{};           // c0 .. c6
    std::array<float, 6> surfaceSlopeCoefficients{};      // d0 .. d5
    std::array<float, 5> surfaceCurvatureCoefficients{};  // e0 .. e4
    float U1 = 0.0f;  // z of the lower pole (units of radiusScale)
    float U2 = 0.0f;  // z of the upper pole
    float volumeConstant = 0.0f;
    float radiusScale = 0.0f;
    float centreOfMassShift = 0.0f;
};

// c0..c6, d0..d5, e0..e4 from BETA2..BETA6.
void shapeCoefficients(NuclearShape& shape);
// U1, U2; throws StopError("ZERU1U2").
void checkPoles(NuclearShape& shape);
// R(x); throws StopError("RSURNEGA") below -1.0e-7.
float surfaceRadius(const NuclearShape& shape, float x);
float surfaceRadiusSlope(const NuclearShape& shape, float x);
float surfaceRadiusCurvature(const NuclearShape& shape, float x);

}  // namespace emass

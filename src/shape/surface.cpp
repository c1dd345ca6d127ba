#include "shape/surface.hpp"

#include "core/errors.hpp"

namespace emass {

void shapeCoefficients(NuclearShape& shape) {
    // Normalisation of the axial harmonics Y_l0, so that R(x) = 1 + sum_l BETA_l Y_l0(x).
    const float a2 = 0.31539157f * shape.BETA2;   // sqrt(5 / 16 pi)
    const float a3 = 0.37317634f * shape.BETA3;   // sqrt(7 / 16 pi)
    const float a4 = 0.10578555f * shape.BETA4;   // 3 / (16 sqrt(pi))
    const float a5 = 0.11695032f * shape.BETA5;   // sqrt(11 / pi) / 16
    const float a6 = 0.063569203f * shape.BETA6;  // sqrt(13 / pi) / 32

    auto& c = shape.surfaceCoefficients;
    c[0] = 1.0f - a2 + 3.0f * a4 - 5.0f * a6;
    c[1] = 15.0f * a5 - 3.0f * a3;
    c[2] = 3.0f * a2 - 30.0f * a4 + 105.0f * a6;
    c[3] = 5.0f * a3 - 70.0f * a5;
    c[4] = 35.0f * a4 - 315.0f * a6;
    c[5] = 63.0f * a5;
    c[6] = 231.0f * a6;

    auto& d = shape.surfaceSlopeCoefficients;
    for (int k = 0; k < 6; ++k) d[k] = static_cast<float>(k + 1) * c[k + 1];

    auto& e = shape.surfaceCurvatureCoefficients;
    for (int k = 0; k < 5; ++k) e[k] = static_cast<float>((k + 1) * (k + 2)) * c[k + 2];
}

void checkPoles(NuclearShape& shape) {
    // Y_l0(1) = sqrt((2l + 1) / 4 pi); Y_l0(-1) = (-1)^l Y_l0(1).
    constexpr float y2 = 0.63078314f, y3 = 0.74635267f, y4 = 0.84628439f, y5 = 0.93560266f,
                    y6 = 1.01710725f;
    const float p = 1.0f + y2 * shape.BETA2 + y3 * shape.BETA3 + y4 * shape.BETA4 + y5 * shape.BETA5 +
                    y6 * shape.BETA6;
    const float m = 1.0f + y2 * shape.BETA2 - y3 * shape.BETA3 + y4 * shape.BETA4 - y5 * shape.BETA5 +
                    y6 * shape.BETA6;
    shape.U2 = p;
    shape.U1 = -m;
    // The surface must cut the symmetry axis below and above the origin.
    if (shape.U1 >= 0.0f) throw StopError("ZERU1U2");
    if (shape.U2 <= 0.0f) throw StopError("ZERU1U2");
}

float surfaceRadius(const NuclearShape& shape, float x) {
    const auto& c = shape.surfaceCoefficients;
    const float R = c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * (c[5] + x * c[6])))));
    // A radius just below zero (rounding of a surface through the origin) is tolerated.
    if (R < -1.0e-7f) throw StopError("RSURNEGA");
    return R;
}

float surfaceRadiusSlope(const NuclearShape& shape, float x) {
    const auto& d = shape.surfaceSlopeCoefficients;
    return d[0] + x * (d[1] + x * (d[2] + x * (d[3] + x * (d[4] + x * d[5]))));
}

float surfaceRadiusCurvature(const NuclearShape& shape, float x) {
    const auto& e = shape.surfaceCurvatureCoefficients;
    return e[0] + x * (e[1] + x * (e[2] + x * (e[3] + x * e[4])));
}

}  // namespace emass

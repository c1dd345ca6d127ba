// Shell correction from the smoothed level density.
//
// Everything is single precision; the three sums of a pass are accumulated
// in level order j = 1 .. 272. Powers of x are formed as x2 = x*x,
// x4 = x2*x2, x6 = x4*x2; the divisions by 12 and 6 and the factor 2/3 are
// multiplications by the float constants 1/12, 1/6 and 2/3.
#include "numeric/shell_correction.hpp"

#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "core/model_constants.hpp"

namespace emass {
namespace {

constexpr float kInverseSqrtPi = 0.5641896f;
constexpr float kOneTwelfth = 0.083333336f;
constexpr float kTwoThirds = 0.6666667f;
constexpr float kOneSixth = 0.16666667f;
// The exponent of the smoothing width 1.2 * 41 / A^0.3333 as the width is
// defined, to four digits: not the 1/3 of the oscillator quantum, though near it.
constexpr float kWidthExponent = 0.3333f;
constexpr float kCountTolerance = 0.001f;
constexpr int kLowestParticleNumber = 2;
constexpr int kHighestParticleNumber = 2 * kShellCorrectionLevels - 2;

// The smoothed sums at one Fermi level.
struct SmoothedSums {
    float count = 0.0f;       // sum of occupations
    float energy = 0.0f;      // smoothed energy sum
    float derivative = 0.0f;  // d(count)/d(lambda)
};

SmoothedSums smoothedSums(float lambda, float gamma, const float* levels) {
    SmoothedSums sums;
    for (int j = 0; j < kShellCorrectionLevels; ++j) {
        const float level = levels[j];
        const float x = (lambda - level) / gamma;
        const float x2 = x * x;
        const float x4 = x2 * x2;
        const float x6 = x4 * x2;
        const float g = kInverseSqrtPi * std::exp(-x2);
        const float occupation =
            0.5f * (1.0f + std::erf(x)) + g * x * ((1.1875f - kTwoThirds * x2) + x4 * kOneTwelfth);
        const float energy =
            level * occupation +
            gamma * g * (((x6 * kOneTwelfth - 0.625f * x4) + 0.9375f * x2) - 0.15625f);
        const float derivative =
            (g / gamma) * (((2.1875f - 4.375f * x2) + 1.75f * x4) - x6 * kOneSixth);
        sums.count += occupation;
        sums.energy += energy;
        sums.derivative += derivative;
    }
    return sums;
}

}  // namespace

float smoothingWidth(int A) {
    return 1.2f * (kOscillatorConstant / std::pow(static_cast<float>(A), kWidthExponent));
}

ShellCorrectionResult levelShellCorrectionDetailed(int A, int n, const float* levels) {
    if (n < kLowestParticleNumber || n > kHighestParticleNumber) {
        throw StopError("SHELL CORRECTION: PARTICLE NUMBER " + std::to_string(n) +
                        " OUTSIDE 2 .. 542");
    }
    // 1-based level e_j is levels[j - 1].
    const auto level = [levels](int j) { return levels[j - 1]; };

    const int h = n / 2;
    float sharpSum = 0.0f;
    for (int j = 1; j <= h; ++j) sharpSum += level(j);
    sharpSum = 2.0f * sharpSum;
    if (n % 2 != 0) sharpSum += level(h + 1);

    const float gamma = smoothingWidth(A);
    const float target = static_cast<float>(n) / 2.0f;
    float lambda = (level(h) + level(h + 1)) / 2.0f;

    ShellCorrectionResult result;
    SmoothedSums sums;
    for (;;) {
        sums = smoothedSums(lambda, gamma, levels);
        ++result.passes;
        if (std::fabs(target - sums.count) < kCountTolerance) {
            result.converged = true;
            break;
        }
        // No Newton step from a vanishing density, and no pass beyond the limit.
        if (sums.derivative == 0.0f || result.passes == kShellCorrectionPassLimit) break;
        lambda = lambda + (target - sums.count) / sums.derivative;
    }
    result.smoothedFermiLevel = lambda;
    result.smoothedCount = sums.count;
    result.smoothedDensity = sums.derivative;
    result.value = sharpSum - 2.0f * sums.energy;
    return result;
}

float levelShellCorrection(int A, int n, const float* levels) {
    return levelShellCorrectionDetailed(A, n, levels).value;
}

}  // namespace emass

#pragma once
// Shell correction of one particle kind from its sorted level list: the sum
// of the occupied levels minus the same sum taken with the smoothed level
// density, whose Fermi level is found by Newton's method.
namespace emass {

inline constexpr int kShellCorrectionLevels = 272;

// Newton passes allowed for the smoothed Fermi level.
inline constexpr int kShellCorrectionPassLimit = 100;

// The outcome of one shell-correction calculation.
struct ShellCorrectionResult {
    float value = 0.0f;               // deltaE (MeV), from the sums of the last pass
    float smoothedFermiLevel = 0.0f;  // lambda of the last pass (MeV)
    float smoothedCount = 0.0f;       // sum of the smoothed occupations at that lambda
    float smoothedDensity = 0.0f;     // d(count)/d(lambda) there: smoothed levels per MeV
    int passes = 0;                   // evaluations of the smoothed sums
    // True when the smoothed occupation met n/2 within 0.001. False when the
    // pass limit was reached or the smoothed density at lambda vanished; the
    // value is then that of the last pass.
    bool converged = false;
};

// Width of the smoothing (MeV): 1.2 * (41 / A^0.3333), in single precision.
float smoothingWidth(int A);

// levels: at least 272 ascending single-particle energies (MeV).
// A: mass number; n: particle number of the kind (2 .. 542).
// Throws StopError for n outside 2 .. 542.
ShellCorrectionResult levelShellCorrectionDetailed(int A, int n, const float* levels);

// The value of levelShellCorrectionDetailed.
float levelShellCorrection(int A, int n, const float* levels);

}  // namespace emass

#pragma once
// Shell correction of one particle kind from its sorted level list.
namespace emass {

inline constexpr int kShellCorrectionLevels = 272;

// levels: at least 272 ascending single-particle energies (MeV).
// A: mass number; n: particle number of the kind (2 .. 542).
float levelShellCorrection(int A, int n, const float* levels);

}  // namespace emass

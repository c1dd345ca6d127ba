#pragma once
// A Woods–Saxon potential of 208Pb close to the one of the parameter set
// "KR", and helpers to run one microscopic call and read its level list.
#include <cmath>
#include <vector>

#include "spectrum/workspace.hpp"
#include "woods_saxon/calculation.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace emass::testing {

struct Potential {
    double depth, radius, diffuseness, lambda;
};

// 208Pb: depth V0 +- Cs I, radius R0 A^(1/3), diffuseness A0, lambda
// Xlam0 (1 + N/A) or (1 + Z/A).
inline Potential lead208(int kind) {
    const double A13 = std::pow(208.0, 0.33333298563957214);
    const double csI = 31.2 * (44.0 / 208.0);
    return {kind == 0 ? -47.4783721388 + csI : -47.4783721388 - csI, 1.3840356614 * A13, 0.7842029057,
            26.3162915525 * (1.0 + (kind == 0 ? 126.0 : 82.0) / 208.0)};
}

struct Shape {
    double beta2 = 0, beta3 = 0, beta4 = 0, beta5 = 0, beta6 = 0;
};

// The request of one microscopic call.
inline MicroscopicRequest requestOf(int kind, const Potential& p, const Shape& s = {}, int A = 208, int Z = 82) {
    return MicroscopicRequest{static_cast<double>(A), static_cast<double>(Z), s.beta2, s.beta3, s.beta4, s.beta5,
                              s.beta6, p.depth, p.radius, p.diffuseness, p.lambda, kind};
}

// One microscopic call; returns the shell correction of the kind.
inline double runMicroscopic(Calculation& calc, int kind, const Potential& p, const Shape& s = {}, int A = 208,
                             int Z = 82) {
    return microscopicCorrection(calc, requestOf(kind, p, s, A, Z));
}

inline std::vector<LevelRecord> levelsBelow(const Calculation& calc, float energy) {
    std::vector<LevelRecord> out;
    const SpectrumWorkspace& ws = *calc.spectrum;
    for (int j = 0; j < ws.levelCount && ws.levels[j].energy < energy; ++j) out.push_back(ws.levels[j]);
    return out;
}

}  // namespace emass::testing

#pragma once
// The partial alpha-decay half-life from the Q-value, by the formula of
// G. Royer, J. Phys. G: Nucl. Part. Phys. 26 (2000) 1149, eq. (6) with the
// constants of its four classes of parent nuclei:
//
//   log10 T1/2 [s] = a + b A^(1/6) sqrt(Z) + c Z / sqrt(Qalpha [MeV])
//
//   Z, N even-even   a = -25.31  b = -1.1629  c = 1.5864
//   Z even, N odd    a = -26.65  b = -1.0859  c = 1.5848
//   Z odd,  N even   a = -25.68  b = -1.1423  c = 1.5920
//   Z, N odd-odd     a = -29.48  b = -1.1130  c = 1.6971
//
// A and Z of the parent. The constants of the odd classes hold the hindrance
// of an unpaired nucleon on average; a decay between states of different
// structure (a favoured or unfavoured transition) is not told apart.
#include <optional>

namespace emass::analysis {

struct AlphaFormulaConstants {
    double a, b, c;
};

// The constants of the class of (Z, N).
AlphaFormulaConstants royerConstants(long long Z, long long N);

// log10 of the partial alpha half-life in seconds; nothing unless Q > 0.
std::optional<double> log10AlphaHalfLife(long long Z, long long A, double Qalpha);

// Its uncertainty from that of Q, |d log10 T / dQ| sigma_Q = c Z sigma_Q / (2 Q^(3/2))
// (linear, one standard deviation); nothing unless Q > 0.
std::optional<double> log10AlphaHalfLifeError(long long Z, long long A, double Qalpha, double QalphaError);

}  // namespace emass::analysis

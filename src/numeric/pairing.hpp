#pragma once
// The pairing correction of one particle kind from its single-particle
// levels: BCS or Lipkin-Nogami with a constant pairing strength G in a
// window of levels around the Fermi level, the odd nucleon's level blocked,
// minus the same pairing energy of a uniform spectrum whose density is the
// Strutinsky-smoothed one, so that the correction is zero on average.
//
// The strength is fixed by an average gap: the uniform spectrum of the
// smoothed density, with as many levels in the window as the real one, has
// the BCS gap gapConstant / n^(1/3) at the strength G. Everything here is
// in double precision; the levels come in as the spectrum stores them.
#include <span>
#include <vector>

#include "core/pairing_settings.hpp"

namespace emass {

// The solution of the pairing equations on a set of doubly degenerate levels.
struct PairingSolution {
    double gap = 0.0;      // Delta (MeV); 0 when the BCS gap collapsed
    double fermi = 0.0;    // lambda (MeV) of the quasiparticle energies
    double lambda2 = 0.0;  // the Lipkin-Nogami coefficient (MeV); 0 for BCS
    // The pairing energy: for BCS sum 2 v_k^2 e_k - Delta^2/G less the sum
    // of 2 e_k over the lowest `pairs` levels; for Lipkin-Nogami
    // sum 2 v^2 e - Delta^2/G - G sum v^4 - 4 lambda2 sum u^2 v^2 less the
    // sum of 2 e_k - G over them. 0 when the gap collapses, below 0 otherwise.
    double energy = 0.0;
    bool collapsed = false;  // the gap equation has no solution above 0
    bool converged = true;   // the Lipkin-Nogami iteration settled
    int iterations = 0;      // Lipkin-Nogami iterations (1 for BCS)
};

// Solves the pairing equations for `pairs` pairs of nucleons on the levels
// (MeV, any order; each holds two nucleons) with the strength G (MeV):
// the gap equation 2/G = sum 1/E_k and the number equation 2 sum v_k^2 =
// 2 pairs, E_k = sqrt((e_k - lambda)^2 + Delta^2), with GSL's Brent root
// finder for the gap and a safeguarded Newton iteration for lambda. For
// Lipkin-Nogami the levels are shifted by (4 lambda2 - G) v_k^2 and lambda2
// follows from the occupations, iterated until both settle. Requires
// 0 < pairs < levels.size() and G > 0.
PairingSolution solvePairing(PairingMethod method, std::span<const double> levels, int pairs, double strength);

// The levels of a window: `below` pairs below the Fermi level and as many
// levels above; the blocked level (odd particle number) between them, not
// part of the window.
struct PairingWindow {
    int first = 0;     // index of the lowest level in the sorted list
    int halfWidth = 0; // levels below (and above) the Fermi level
    int blocked = -1;  // index of the blocked level, -1 for an even number
};

// The window of n nucleons in a sorted list of `available` levels: about
// sqrt(15 n)/2 levels on each side (at least 1), as many as there are.
PairingWindow pairingWindow(int n, int available);

// The strength G (MeV) at which the uniform spectrum of `density` levels
// per MeV (each of two nucleons), halfWidth levels on each side of its
// Fermi level, has the BCS gap `gap`: 1/G = sum_j 1/sqrt(e_j^2 + gap^2),
// e_j = (j + 1/2)/density, j = 0 .. halfWidth-1.
double pairingStrength(double gap, double density, int halfWidth);

// The pairing energy of that uniform spectrum with the strength G: the
// average that the correction subtracts. For BCS it is formed directly
// (lambda = 0 and Delta = gap by symmetry), for Lipkin-Nogami solved.
double averagePairingEnergy(PairingMethod method, double gap, double density, int halfWidth, double strength);

// The pairing correction of one kind.
struct PairingCorrection {
    double value = 0.0;        // the correction (MeV): energy - average
    double energy = 0.0;       // the pairing energy of the levels (MeV)
    double average = 0.0;      // the same of the uniform spectrum (MeV)
    double strength = 0.0;     // G (MeV)
    double averageGap = 0.0;   // gapConstant / n^(1/3) (MeV)
    double density = 0.0;      // the smoothed level density used (levels per MeV)
    PairingSolution solution;  // gap, Fermi level, lambda2 of the levels
    PairingWindow window;
};

// The smallest smoothed density (levels per MeV) the strength is formed
// with; a smaller or non-finite one is raised to it.
inline constexpr double kMinimumPairingDensity = 0.05;

// The pairing correction of n nucleons (2 .. 2*levels-2) on the first
// `levels.size()` sorted levels, with the Strutinsky-smoothed density
// `smoothedDensity` (levels per MeV at the smoothed Fermi level). Method
// None gives 0. The value is always a finite number (0 with
// solution.converged false if the equations gave none).
PairingCorrection pairingCorrection(PairingMethod method, double gapConstant, int n, std::span<const float> levels,
                                    double smoothedDensity);

// The quasiparticle energies E_k = sqrt((e_k - fermi)^2 + gap^2) of the
// levels, in their order (for Lipkin-Nogami, give the levels as shifted by
// the solution if that matters; the unshifted ones are the usual choice).
std::vector<double> quasiparticleEnergies(std::span<const float> levels, double fermi, double gap);
std::vector<double> quasiparticleEnergies(std::span<const double> levels, double fermi, double gap);

}  // namespace emass

#pragma once
// What a single-particle level is made of in the deformed oscillator basis:
// the basis state of its largest component (its asymptotic quantum numbers
// [N n_z Lambda] Omega) and its spherical content (the l, j it comes from).
//
// The spherical content is read from an l-j-coupled re-expansion of the
// level inside each oscillator shell N of its block. In the space of the
// block's states of one N, the operator l.s (taken as in an isotropic
// oscillator, whatever the two frequencies of the basis) has one eigenvector
// per spherical (l, j) with j >= Omega, l = N, N - 2, ..., and all its
// eigenvalues differ: l/2 for j = l + 1/2, -(l + 1)/2 for j = l - 1/2. The
// weight of (l, j) is the sum over the shells N of the squared projections
// of the level on those eigenvectors; the largest weight names the level.
// Near the spherical shape it is close to 1 and names the spherical parent;
// a deformed level spreads over several (l, j), which its weight shows.
#include <vector>

#include "spectrum/workspace.hpp"

namespace emass {

struct LevelComposition {
    // The basis state of the largest component: Omega = Lambda + Sigma is
    // that of the block; N - n_z - Lambda = 2 n_rho.
    int N = 0;
    int nZ = 0;
    int lambda = 0;
    int twoSigma = 0;
    float weight = 0.0f;  // its squared amplitude (the level normalised to 1)
    // The spherical (l, j) of the largest weight; l = -1 when no shell of the
    // block is complete enough to tell (an energy cut-off of the basis).
    int l = -1;
    int twoJ = 0;
    float sphericalWeight = 0.0f;
    // 1 + the number of levels of the same block, lower in energy, whose
    // largest spherical weight is the same (l, j): the radial quantum number
    // n of n l j at the spherical shape.
    int n = 0;
};

// The compositions of the eigenvectors of one block, in the order of the
// columns (the ascending energies the solver returns): column c of
// `vectors` (column-major, leading dimension ld) holds the amplitudes of the
// basis states of `basis` at positions 1 .. basis.blockDimension.
std::vector<LevelComposition> blockCompositions(const BlockBasis& basis, int twoOmega, const float* vectors, int ld);

}  // namespace emass

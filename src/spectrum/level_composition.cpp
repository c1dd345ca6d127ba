#include "spectrum/level_composition.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "numeric/eigen_symmetric.hpp"

namespace emass {
namespace {

// The sign of the spin-flip elements of l.s between the basis states of the
// block (Lambda, 2 Sigma = +1) and (Lambda + 1, 2 Sigma = -1): the relative
// phase of the two spin components in the convention of the block matrix
// (radial functions with L_n^Lambda(0) > 0, Hermite functions with a positive
// leading coefficient, the spin-orbit elements of fillBlockHamiltonian). The
// tests check it: with the other sign the spherical levels of 208Pb would
// split their weight between j = l + 1/2 and j = l - 1/2.
constexpr double kSpinFlipSign = 1.0;

// The spherical states of one shell N of a block: the block positions of the
// shell's basis states, and per eigenvector of l.s its (l, 2j) and its
// amplitudes on those positions.
struct ShellStates {
    std::vector<int> positions;        // 1-based block positions
    std::vector<int> l, twoJ;          // per eigenvector; l = -1 unknown
    std::vector<double> vectors;       // column-major, positions.size() rows
};

// The matrix element <bra| l.s |ket> of two basis states of one shell and
// one block, in units of hbar^2, for an isotropic oscillator. With
// l.s = Lz Sz + (L+ S- + L- S+)/2 and L+ = sqrt(2) (a_z^+ a_L - a_R^+ a_z) in
// circular quanta, only the diagonal and the spin flips Lambda -> Lambda + 1
// with (n_rho - 1, n_z + 1) or (n_rho, n_z - 1) remain.
double spinOrbitElement(const BlockBasis& basis, int bra, int ket) {
    const int b = bra - 1;
    const int k = ket - 1;
    if (bra == ket) return 0.5 * basis.stateLambda[k] * basis.stateTwoSigma[k];
    // Order the pair so that `up` has 2 Sigma = +1 and `down` -1.
    int up = b, down = k;
    if (basis.stateTwoSigma[up] < 0) std::swap(up, down);
    if (basis.stateTwoSigma[up] != 1 || basis.stateTwoSigma[down] != -1) return 0.0;
    if (basis.stateLambda[down] != basis.stateLambda[up] + 1) return 0.0;
    const int nRho = basis.stateNrho[up];
    const int nZ = basis.stateNz[up];
    const int lambda = basis.stateLambda[up];
    if (basis.stateNrho[down] == nRho - 1 && basis.stateNz[down] == nZ + 1) {
        return -kSpinFlipSign * std::sqrt(0.5 * nRho * (nZ + 1));
    }
    if (basis.stateNrho[down] == nRho && basis.stateNz[down] == nZ - 1) {
        return -kSpinFlipSign * std::sqrt(0.5 * (nRho + lambda + 1) * nZ);
    }
    return 0.0;
}

// (l, 2j) of the eigenvalue mu of l.s: l/2 for j = l + 1/2, -(l + 1)/2 for
// j = l - 1/2. A value that is none of the shell's (its states cut off by
// the basis) gives l = -1.
void spinOrbitQuantumNumbers(double mu, int N, int twoOmega, int& l, int& twoJ) {
    const double twiceMu = 2.0 * mu;
    const long k = std::lround(twiceMu);
    l = -1;
    twoJ = 0;
    if (std::fabs(twiceMu - static_cast<double>(k)) > 0.05) return;
    const int candidateL = k >= 0 ? static_cast<int>(k) : static_cast<int>(-k - 1);
    const int candidateTwoJ = k >= 0 ? 2 * candidateL + 1 : 2 * candidateL - 1;
    if (candidateL > N || (N - candidateL) % 2 != 0 || candidateTwoJ < twoOmega) return;
    l = candidateL;
    twoJ = candidateTwoJ;
}

std::vector<ShellStates> shellStates(const BlockBasis& basis, int twoOmega) {
    const int dimension = basis.blockDimension;
    int maxN = -1;
    for (int p = 0; p < dimension; ++p) maxN = std::max(maxN, basis.stateN[p]);
    std::vector<ShellStates> shells(static_cast<std::size_t>(maxN + 1));
    for (int p = 1; p <= dimension; ++p) shells[static_cast<std::size_t>(basis.stateN[p - 1])].positions.push_back(p);

    for (int N = 0; N <= maxN; ++N) {
        ShellStates& shell = shells[static_cast<std::size_t>(N)];
        const int m = static_cast<int>(shell.positions.size());
        if (m == 0) continue;
        std::vector<float> a(static_cast<std::size_t>(m) * m), e(static_cast<std::size_t>(m)),
            d(static_cast<std::size_t>(m));
        for (int c = 0; c < m; ++c) {
            for (int r = 0; r < m; ++r) {
                a[static_cast<std::size_t>(r + c * m)] =
                    static_cast<float>(spinOrbitElement(basis, shell.positions[r], shell.positions[c]));
            }
        }
        const EigenStatus status = eigenSymmetric(m, a.data(), e.data(), d.data(), m);
        shell.l.assign(static_cast<std::size_t>(m), -1);
        shell.twoJ.assign(static_cast<std::size_t>(m), 0);
        shell.vectors.assign(a.begin(), a.end());
        if (status != EigenStatus::Converged) continue;  // every l unknown
        for (int c = 0; c < m; ++c) {
            spinOrbitQuantumNumbers(d[static_cast<std::size_t>(c)], N, twoOmega, shell.l[static_cast<std::size_t>(c)],
                                    shell.twoJ[static_cast<std::size_t>(c)]);
        }
    }
    return shells;
}

}  // namespace

std::vector<LevelComposition> blockCompositions(const BlockBasis& basis, int twoOmega, const float* vectors,
                                                int ld) {
    const int dimension = basis.blockDimension;
    const std::vector<ShellStates> shells = shellStates(basis, twoOmega);
    // Weights per (l, 2j): index 2 l for j = l - 1/2, 2 l + 1 for j = l + 1/2.
    const std::size_t slots = 2 * (shells.size() + 1);
    std::vector<double> weight(slots);
    std::vector<int> seen(slots, 0);  // levels of the block so far per (l, 2j)

    std::vector<LevelComposition> out(static_cast<std::size_t>(dimension));
    for (int c = 0; c < dimension; ++c) {
        const float* column = vectors + static_cast<std::ptrdiff_t>(c) * ld;
        LevelComposition& level = out[static_cast<std::size_t>(c)];

        double norm = 0.0;
        int largest = 0;
        for (int p = 0; p < dimension; ++p) {
            const double x = static_cast<double>(column[p]) * column[p];
            norm += x;
            if (x > static_cast<double>(column[largest]) * column[largest]) largest = p;
        }
        if (!(norm > 0.0)) norm = 1.0;
        level.N = basis.stateN[largest];
        level.nZ = basis.stateNz[largest];
        level.lambda = basis.stateLambda[largest];
        level.twoSigma = basis.stateTwoSigma[largest];
        level.weight = static_cast<float>(static_cast<double>(column[largest]) * column[largest] / norm);

        std::fill(weight.begin(), weight.end(), 0.0);
        for (const ShellStates& shell : shells) {
            const int m = static_cast<int>(shell.positions.size());
            for (int k = 0; k < m; ++k) {
                if (shell.l[static_cast<std::size_t>(k)] < 0) continue;
                double projection = 0.0;
                for (int r = 0; r < m; ++r) {
                    projection += shell.vectors[static_cast<std::size_t>(r + k * m)] *
                                  static_cast<double>(column[shell.positions[static_cast<std::size_t>(r)] - 1]);
                }
                const int l = shell.l[static_cast<std::size_t>(k)];
                const int twoJ = shell.twoJ[static_cast<std::size_t>(k)];
                weight[static_cast<std::size_t>(2 * l + (twoJ > 2 * l ? 1 : 0))] += projection * projection;
            }
        }
        std::size_t best = 0;
        for (std::size_t s = 1; s < slots; ++s) {
            if (weight[s] > weight[best]) best = s;
        }
        if (weight[best] > 0.0) {
            level.l = static_cast<int>(best / 2);
            level.twoJ = best % 2 == 1 ? 2 * level.l + 1 : 2 * level.l - 1;
            level.sphericalWeight = static_cast<float>(weight[best] / norm);
            level.n = ++seen[best];
        }
    }
    return out;
}

}  // namespace emass

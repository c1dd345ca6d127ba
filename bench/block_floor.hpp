// The blocks of a microscopic call and the floor of their eigenvalue stage,
// shared by the benchmarks: the block matrices a call built, their solves as
// the call makes them, and LAPACK's ssyev (eigenvalues only) of the system
// library on the same matrices.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

#include "numeric/eigen_symmetric.hpp"
#include "spectrum/block_hamiltonian.hpp"
#include "spectrum/mesh_tables.hpp"
#include "spectrum/oscillator_basis.hpp"
#include "spectrum/workspace.hpp"
#include "woods_saxon/calculation.hpp"

extern "C" void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w,
                       float* work, const int* lwork, int* info);

namespace emass::bench {

// The block matrices of the latest call of `calc`, in the order the call
// built them (lower triangle read by the solver, column-major, leading
// dimension kMaxBlockDimension).
struct BlockMatrices {
    std::vector<int> dimensions;
    std::vector<std::vector<float>> matrices;
};

inline BlockMatrices blockMatricesOf(Calculation& calc) {
    SpectrumWorkspace& ws = *calc.spectrum;
    const SpectrumConstants constants =
        spectrumConstants(ws.hbarOmegaPerp, ws.hbarOmegaZ, calc.shape.radiusScale, calc.ws.oscillatorMassFactor);
    BlockMatrices blocks;
    for (int twoOmega = 1; twoOmega <= 2 * ws.NMAX + 1; twoOmega += 2) {
        for (int q = 1; q <= parityBlocks(ws.reflectionSymmetry); ++q) {
            const int n = blockBasis(ws.basis, twoOmega, q, ws.NMAX, ws.reflectionSymmetry, calc.basis.energyCutOff,
                                     ws.hbarOmegaZ, ws.hbarOmegaPerp);
            if (n == 0) continue;
            fillBlockHamiltonian(ws, constants, calc.basis.ILPUNL);
            blocks.dimensions.push_back(n);
            blocks.matrices.emplace_back(ws.blockHamiltonianTable.begin(),
                                         ws.blockHamiltonianTable.begin() + (n - 1) * kMaxBlockDimension + n);
        }
    }
    return blocks;
}

// The solves of all blocks as the call makes them, each block reduced from
// a fresh copy of its matrix, then the QL stages of all at once.
inline float solveAll(SpectrumWorkspace& ws, const BlockMatrices& blocks) {
    int offset = 0;
    for (std::size_t b = 0; b < blocks.matrices.size(); ++b) {
        const int n = blocks.dimensions[b];
        std::copy(blocks.matrices[b].begin(), blocks.matrices[b].end(), ws.blockHamiltonianTable.begin());
        float* d = &ws.pendingDiagonal[static_cast<std::size_t>(offset)];
        float* e = &ws.pendingOffDiagonal[static_cast<std::size_t>(offset)];
        tridiagonalise(n, ws.blockHamiltonianTable.data(), e, d, kMaxBlockDimension);
        ws.pendingSystems[b] = TridiagonalSystem{n, d, e};
        offset += n;
    }
    // The matrices are those of a converged call: they converge again.
    tridiagonalEigenvalues(ws.pendingSystems.data(), static_cast<int>(blocks.matrices.size()));
    float lowest = 0.0f;
    for (std::size_t b = 0; b < blocks.matrices.size(); ++b) lowest = std::min(lowest, ws.pendingSystems[b].d[0]);
    return lowest;
}


// The floor: LAPACK's ssyev, eigenvalues only, of every block (lower
// triangle, as the solver reads it), on a fresh copy of each.
struct LapackSolves {
    std::vector<float> a = std::vector<float>(static_cast<std::size_t>(kMaxBlockDimension) * kMaxBlockDimension);
    std::vector<float> w = std::vector<float>(kMaxBlockDimension);
    std::vector<float> work = std::vector<float>(static_cast<std::size_t>(64) * kMaxBlockDimension);

    float operator()(const BlockMatrices& blocks) {
        float lowest = 0.0f;
        for (std::size_t b = 0; b < blocks.matrices.size(); ++b) {
            const int n = blocks.dimensions[b];
            const int lda = kMaxBlockDimension;
            const int lwork = static_cast<int>(work.size());
            int info = 0;
            std::copy(blocks.matrices[b].begin(), blocks.matrices[b].end(), a.begin());
            ssyev_("N", "L", &n, a.data(), &lda, w.data(), work.data(), &lwork, &info);
            lowest = std::min(lowest, w[0]);
        }
        return lowest;
    }
};

inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace emass::bench

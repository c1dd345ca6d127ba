#include "spectrum/single_particle_spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/errors.hpp"
#include "numeric/eigen_symmetric.hpp"
#include "numeric/quadrature.hpp"
#include "numeric/shell_correction.hpp"
#include "spectrum/block_hamiltonian.hpp"
#include "spectrum/mesh_tables.hpp"
#include "spectrum/oscillator_basis.hpp"
#include "spectrum/workspace.hpp"

namespace emass {

namespace {

// Ascending energy; levels of equal energy keep the order in which the
// blocks produced them, so the list is the same on every platform. A NaN
// sorts last instead of breaking the ordering.
bool levelBefore(const LevelRecord& x, const LevelRecord& y) {
    const bool xNan = std::isnan(x.energy);
    const bool yNan = std::isnan(y.energy);
    if (xNan != yNan) return yNan;
    if (!xNan && x.energy != y.energy) return x.energy < y.energy;
    return x.sequence < y.sequence;
}

// What the block loop does with the eigenvectors: nothing (the energy's
// path, whose solver computes none), or the composition of every level.
struct NoVectors {
    static constexpr bool kWantsVectors = false;
    void block(const BlockBasis&, int, const float*, int) {}
};

struct CompositionsBySequence {
    static constexpr bool kWantsVectors = true;
    // Indexed by LevelRecord::sequence: the blocks' levels in the order the
    // loop produces them.
    std::vector<LevelComposition> compositions;
    void block(const BlockBasis& basis, int twoOmega, const float* vectors, int ld) {
        const std::vector<LevelComposition> block = blockCompositions(basis, twoOmega, vectors, ld);
        compositions.insert(compositions.end(), block.begin(), block.end());
    }
};

}  // namespace

// The levels of each block come from the solver in ascending order, so the
// runs are merged pairwise. levelBefore orders any two distinct levels (their
// sequence numbers differ), so the sorted list is unique and the same however
// it is sorted; a run out of order (which the solver does not return) is left
// to a general sort.
void sortLevels(LevelRecord* levels, LevelRecord* scratch, int count, int* start, int runs) {
    for (int b = 0; b < runs; ++b) {
        for (int j = start[b] + 1; j < start[b + 1]; ++j) {
            if (levelBefore(levels[j], levels[j - 1])) {
                std::sort(levels, levels + count, levelBefore);
                return;
            }
        }
    }
    LevelRecord* from = levels;
    LevelRecord* to = scratch;
    while (runs > 1) {
        int merged = 0;
        for (int b = 0; b < runs; b += 2) {
            const int first = start[b];
            const int middle = start[std::min(b + 1, runs)];
            const int last = start[std::min(b + 2, runs)];
            int i = first, j = middle, k = first;
            while (i < middle && j < last) to[k++] = levelBefore(from[j], from[i]) ? from[j++] : from[i++];
            while (i < middle) to[k++] = from[i++];
            while (j < last) to[k++] = from[j++];
            start[merged++] = first;
        }
        start[merged] = count;
        runs = merged;
        std::swap(from, to);
    }
    if (from != levels) std::copy(from, from + count, levels);
}

namespace {

// The spectrum of singleParticleSpectrum; `vectors` decides whether the
// blocks are solved with their eigenvectors and what becomes of them.
template <class Vectors>
SpectrumResult computeSpectrum(SpectrumWorkspace& ws, const BasisSettings& settings, const SpectrumRequest& request,
                               const MeshPotentialFunction& potentials, EventSink& records, Vectors& vectors) {
    const float hbarOmegaPerp = request.hbarOmegaPerp;
    const float hbarOmegaZ = request.hbarOmegaZ;
    const int NMAX = request.NMAX;
    const ReflectionSymmetry reflectionSymmetry = request.reflectionSymmetry;

    if (settings.ILPUNL > kMaxLaguerrePoints) throw StopError("NDLAGR");
    if (settings.ILPUNH > kMaxHermitePoints) throw StopError("NDHERM");
    // The mesh tables hold the orders of NMAX <= 30 only, so the larger NMAX
    // that a reflection-symmetric shape would otherwise pass is rejected too.
    if (NMAX > kMaxShell) throw StopError("NDMAX");

    ws.hbarOmegaPerp = hbarOmegaPerp;
    ws.hbarOmegaZ = hbarOmegaZ;
    ws.NMAX = NMAX;
    ws.reflectionSymmetry = reflectionSymmetry;
    const SpectrumConstants constants =
        spectrumConstants(hbarOmegaPerp, hbarOmegaZ, request.radiusScale, request.oscillatorMassFactor);

    const int axialPoints = settings.ILPUNH;
    const int radialPoints = settings.ILPUNL;
    const SpectrumWorkspace::RuleSettings rules{axialPoints,       radialPoints, settings.hermiteTolerance,
                                                settings.laguerreTolerance, NMAX,        reflectionSymmetry};
    if (!ws.rulesBuilt || !(ws.rulesBuiltFor == rules)) {
        ws.rulesBuilt = false;
        ws.factorials = makeFactorialTable();
        gaussHermite(axialPoints, ws.hermiteNodes.data(), ws.hermiteWeights.data(),
                     static_cast<double>(settings.hermiteTolerance), ws.factorials);
        for (int k = 1; k <= axialPoints; ++k) {
            if (reflectionSymmetry == ReflectionSymmetry::Symmetric) ws.hermiteWeights[k - 1] = ws.hermiteWeights[k - 1] * 2.0f;
            hermitePolynomials(ws.hermiteNodes[k - 1], NMAX + 1, &ws.hermiteOnMesh(k, 0),
                               ws.hermiteSlopeWork.data());
        }

        for (int j = 1; j <= radialPoints; ++j) {
            ws.laguerreB[j - 1] = static_cast<float>(2 * j - 1);
            ws.laguerreC[j - 1] = static_cast<float>((j - 1) * (j - 1));
        }
        gaussLaguerre(radialPoints, ws.laguerreNodes.data(), ws.laguerreWeights.data(), 0.0, ws.laguerreB.data(),
                      ws.laguerreC.data(), ws.factorials, static_cast<double>(settings.laguerreTolerance));

        buildNormalisationTables(ws.norms);
        buildRadialTables(ws, radialPoints, NMAX);
        ws.rulesBuiltFor = rules;
        ws.rulesBuilt = true;
    }

    buildMeshPotentials(ws, constants, radialPoints, axialPoints, request.zShift, reflectionSymmetry, potentials);
    buildAxialIntegrals(ws, radialPoints, axialPoints, NMAX, reflectionSymmetry);

    int levelCount = 0;
    int blocksWithLevels = 0;
    int unconvergedBlocks = 0;
    // The record of a block whose eigenvalues did not converge.
    auto recordStatus = [&](EigenStatus status, int dimension) {
        if (status == EigenStatus::NotConverged) {
            records.note(BlockNotConverged{dimension});
            ++unconvergedBlocks;
        }
    };
    // The levels of a solved block enter the list (from `energies`), after
    // its record.
    auto addBlockLevels = [&](EigenStatus status, int dimension, int twoOmega, int parity, const float* energies) {
        recordStatus(status, dimension);
        ws.blockLevelStart[blocksWithLevels++] = levelCount;
        for (int j = 0; j < dimension; ++j) {
            LevelRecord& level = ws.levels[levelCount];
            level.energy = energies[j];
            level.twoOmega = twoOmega;
            level.parity = parity;
            level.sequence = levelCount;
            ++levelCount;
        }
    };
    // Without eigenvectors each block is reduced in the loop and its QL stage
    // waits, so that the QL stages of all blocks run together; the pending
    // blocks are finished, their records written and their levels listed in
    // loop order, at the end of the loop or before a stop leaves it, as if
    // each had been solved in its turn.
    struct PendingBlock {
        int twoOmega, parity;
    };
    std::array<PendingBlock, SpectrumWorkspace::kMaxBlocks> pendingBlocks;
    int pending = 0;
    int pendingLevels = 0;
    auto finishPending = [&]() {
        tridiagonalEigenvalues(ws.pendingSystems.data(), pending);
        for (int b = 0; b < pending; ++b) {
            const TridiagonalSystem& system = ws.pendingSystems[static_cast<std::size_t>(b)];
            addBlockLevels(system.status, system.n, pendingBlocks[static_cast<std::size_t>(b)].twoOmega,
                           pendingBlocks[static_cast<std::size_t>(b)].parity, system.d);
        }
        pending = 0;
    };
    ws.blocksVisited = 0;
    ws.emptyBlocks = 0;
    try {
        for (int twoOmega = 1; twoOmega <= 2 * NMAX + 1; twoOmega += 2) {
            for (int q = 1; q <= parityBlocks(reflectionSymmetry); ++q) {
                ++ws.blocksVisited;
                const int dimension = blockBasis(ws.basis, twoOmega, q, NMAX, reflectionSymmetry,
                                                 settings.energyCutOff, hbarOmegaZ, hbarOmegaPerp);
                if (dimension == 0) {
                    ++ws.emptyBlocks;
                    continue;
                }
                fillBlockHamiltonian(ws, constants, radialPoints);
                const int parity = reflectionSymmetry == ReflectionSymmetry::Symmetric ? (q == 1 ? -1 : +1) : 0;
                // Each basis state lies in exactly one block, so the list
                // cannot overflow for NMAX <= 30; the test keeps it so by
                // construction.
                const bool overflows = pendingLevels + dimension > kLevelCapacity;
                if constexpr (Vectors::kWantsVectors) {
                    const EigenStatus status = eigenSymmetric(dimension, ws.blockHamiltonianTable.data(),
                                                              ws.blockWork.data(), ws.blockEnergies.data(),
                                                              kMaxBlockDimension);
                    vectors.block(ws.basis, twoOmega, ws.blockHamiltonianTable.data(), kMaxBlockDimension);
                    if (overflows) {
                        recordStatus(status, dimension);
                        throw StopError("NDLEVELS");
                    }
                    addBlockLevels(status, dimension, twoOmega, parity, ws.blockEnergies.data());
                } else if (overflows) {
                    finishPending();
                    const EigenStatus status = eigenvaluesSymmetric(dimension, ws.blockHamiltonianTable.data(),
                                                                    ws.blockWork.data(), ws.blockEnergies.data(),
                                                                    kMaxBlockDimension);
                    recordStatus(status, dimension);
                    throw StopError("NDLEVELS");
                } else {
                    float* d = &ws.pendingDiagonal[static_cast<std::size_t>(pendingLevels)];
                    float* e = &ws.pendingOffDiagonal[static_cast<std::size_t>(pendingLevels)];
                    tridiagonalise(dimension, ws.blockHamiltonianTable.data(), e, d, kMaxBlockDimension);
                    ws.pendingSystems[static_cast<std::size_t>(pending)] = TridiagonalSystem{dimension, d, e};
                    pendingBlocks[static_cast<std::size_t>(pending)] = PendingBlock{twoOmega, parity};
                    ++pending;
                }
                pendingLevels += dimension;
            }
        }
    } catch (...) {
        finishPending();
        throw;
    }
    finishPending();
    ws.levelCount = levelCount;
    // The shell correction reads the first 272 levels of the list.
    if (levelCount < kMinimumLevels) throw StopError("NDLEVELS");

    ws.blockLevelStart[blocksWithLevels] = levelCount;
    sortLevels(ws.levels.data(), ws.levelScratch.data(), levelCount, ws.blockLevelStart.data(), blocksWithLevels);
    bool levelsFinite = true;
    for (int j = 0; j < levelCount; ++j) {
        ws.levelEnergy[j] = ws.levels[j].energy;
        if (!std::isfinite(ws.levelEnergy[j])) levelsFinite = false;
    }

    const ShellCorrectionResult sc =
        levelShellCorrectionDetailed(request.A, request.particles, ws.levelEnergy.data());
    if (!sc.converged) {
        // The smoothed Fermi level was not found within the pass limit (or
        // the smoothed density vanished): the value of the last pass is used,
        // and the records say so.
        records.note(ShellCorrectionNotConverged{request.kind, sc.passes, sc.smoothedFermiLevel, sc.smoothedCount});
    }
    SpectrumResult result{sc.value, {}, unconvergedBlocks, levelsFinite};
    if (request.pairing.enabled() && levelsFinite) {
        result.pairing = pairingCorrection(request.pairing.method, request.pairing.gapConstant, request.particles,
                                           std::span<const float>(ws.levelEnergy.data(), kShellCorrectionLevels),
                                           static_cast<double>(sc.smoothedDensity));
    }
    return result;
}

}  // namespace

SpectrumResult singleParticleSpectrum(SpectrumWorkspace& ws, const BasisSettings& settings,
                                      const SpectrumRequest& request, const MeshPotentialFunction& potentials,
                                      EventSink& records) {
    NoVectors none;
    return computeSpectrum(ws, settings, request, potentials, records, none);
}

LabelledSpectrum labelledSingleParticleSpectrum(SpectrumWorkspace& ws, const BasisSettings& settings,
                                                const SpectrumRequest& request,
                                                const MeshPotentialFunction& potentials, EventSink& records) {
    CompositionsBySequence bySequence;
    LabelledSpectrum out;
    out.result = computeSpectrum(ws, settings, request, potentials, records, bySequence);
    out.compositions.reserve(static_cast<std::size_t>(ws.levelCount));
    for (int j = 0; j < ws.levelCount; ++j) {
        out.compositions.push_back(bySequence.compositions[static_cast<std::size_t>(ws.levels[j].sequence)]);
    }
    return out;
}

}  // namespace emass

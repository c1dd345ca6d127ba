#pragma once
// Tables and work arrays of the single-particle spectrum of one calculation
// context: quadrature rules, normalisation tables, mesh potentials, radial
// and axial integral tables, the block basis, the block matrix and the level
// list. Allocated once per context; their contents between calls carry no
// meaning.
//
// Indexing: the formulas index quadrature nodes from 1 (radial node i = 1 ..
// ILPUNL, axial node k = 1 .. ILPUNH), Hermite orders of the axial integral
// tables from 1 (order a stands for H_(a-1)) and block positions from 1;
// quantum numbers (n_rho, n_z, Lambda, n) and powers p start at their own
// values. The accessors below take the indices exactly as the formulas write
// them; they are the only place where 1-based indices become offsets.
#include <array>

#include "core/reflection_symmetry.hpp"
#include "numeric/eigen_symmetric.hpp"
#include "numeric/quadrature.hpp"

namespace emass {

// Capacities. Every one is a limit that the spectrum tests before writing, or
// that follows from one of those tests.
inline constexpr int kMaxLaguerrePoints = 19;  // ILPUNL, "NDLAGR"
inline constexpr int kMaxHermitePoints = 36;   // ILPUNH, "NDHERM"
inline constexpr int kMaxShell = 30;           // NMAX, "NDMAX"
inline constexpr int kHermiteOrders = kMaxShell + 2;      // H_0 .. H_(NMAX+1)
inline constexpr int kLaguerreOrders = kMaxShell / 2 + 1;  // n = 0 .. NMAX/2
inline constexpr int kLambdaValues = kMaxShell + 1;       // Lambda = 0 .. NMAX
inline constexpr int kNodePowers = kMaxShell + 2;         // p = -1 .. NMAX
inline constexpr int kMaxNrho = 15;                       // n_rho = 0 .. 14, "NROQUANT"
inline constexpr int kMaxNz = 31;                         // n_z = 0 .. 30, "NZQUANT"
inline constexpr int kMaxBlockDimension = 300;            // "DIMBOUND"
inline constexpr int kNormalisationEntries = 40;          // m = 0 .. 39, "NDSFACT"
// Every oscillator state with Omega > 0 and N <= NMAX lies in exactly one
// block, so no call can collect more levels than there are such states for
// the largest NMAX that passes the checks.
inline constexpr int kLevelCapacity = (kMaxShell + 1) * (kMaxShell + 2) * (kMaxShell + 3) / 6;
// The shell correction reads this many levels; fewer is rejected.
inline constexpr int kMinimumLevels = 272;

// The states of the current (Omega, parity) block, by position 1 ..
// blockDimension (stored at [position - 1]).
struct BlockBasis {
    int blockDimension = 0;
    std::array<int, kMaxBlockDimension> stateN{};
    std::array<int, kMaxBlockDimension> stateNz{};
    std::array<int, kMaxBlockDimension> stateNrho{};
    std::array<int, kMaxBlockDimension> stateLambda{};
    std::array<int, kMaxBlockDimension> stateTwoSigma{};
    // Position of the state (n_rho, n_z, spin) of the current block; spin 0
    // stands for 2 Sigma = -1, spin 1 for +1. Entries of other blocks are stale.
    std::array<int, kMaxNrho * kMaxNz * 2> stateIndexTable{};

    int& stateIndex(int nRho, int nZ, int twoSigma) {
        return stateIndexTable[(nRho * kMaxNz + nZ) * 2 + (twoSigma > 0 ? 1 : 0)];
    }
    int stateIndex(int nRho, int nZ, int twoSigma) const {
        return stateIndexTable[(nRho * kMaxNz + nZ) * 2 + (twoSigma > 0 ? 1 : 0)];
    }
};

// Normalisation tables of the oscillator basis.
struct NormalisationTables {
    std::array<double, kNormalisationEntries> sqrtFactorial{};  // sqrt(m!)
    std::array<double, kNormalisationEntries> sqrtInteger{};    // sqrt(j)
    std::array<float, kNormalisationEntries> hermiteNorm{};     // pi^(-1/4) / sqrt(2^n n!)
};

// One level of the sorted list, with the quantum numbers of its block.
struct LevelRecord {
    float energy = 0.0f;
    int twoOmega = 0;
    int parity = 0;    // +1 or -1; 0 when the shape is not reflection-symmetric
    int sequence = 0;  // position in the order the blocks produced the levels
};

struct SpectrumWorkspace {
    FactorialTable factorials{};

    // Axial rule (nodes descending; weights doubled for a reflection-symmetric
    // shape) and the Hermite polynomials H_0 .. H_(NMAX+1) at its nodes.
    std::array<float, kMaxHermitePoints> hermiteNodes{};
    std::array<float, kMaxHermitePoints> hermiteWeights{};
    std::array<float, kMaxHermitePoints * kHermiteOrders> hermiteOnMeshTable{};
    std::array<float, kHermiteOrders> hermiteSlopeWork{};
    float& hermiteOnMesh(int k, int n) { return hermiteOnMeshTable[(k - 1) * kHermiteOrders + n]; }

    // Radial rule for the weight exp(-x) and its recurrence coefficients.
    std::array<float, kMaxLaguerrePoints> laguerreNodes{};
    std::array<float, kMaxLaguerrePoints> laguerreWeights{};
    std::array<float, kMaxLaguerrePoints> laguerreB{};
    std::array<float, kMaxLaguerrePoints> laguerreC{};
    std::array<float, kLaguerreOrders> laguerreWork{};
    std::array<float, kLaguerreOrders> laguerreSlopeWork{};

    NormalisationTables norms;

    // Potentials on the quadrature mesh, (radial node i, axial node k).
    std::array<float, kMaxLaguerrePoints * kMaxHermitePoints> centralOnMeshTable{};
    std::array<float, kMaxLaguerrePoints * kMaxHermitePoints> spinOrbitOnMeshTable{};
    float& centralOnMesh(int i, int k) { return centralOnMeshTable[(k - 1) * kMaxLaguerrePoints + (i - 1)]; }
    float& spinOrbitOnMesh(int i, int k) { return spinOrbitOnMeshTable[(k - 1) * kMaxLaguerrePoints + (i - 1)]; }

    // Radial tables: L_n^(Lambda)(x_i), its slope combination, and x_i^p.
    // The radial node runs fastest, so a sum over the nodes reads contiguous
    // memory.
    std::array<float, kLaguerreOrders * kLambdaValues * kMaxLaguerrePoints> laguerreOnMeshTable{};
    std::array<float, kLaguerreOrders * kLambdaValues * kMaxLaguerrePoints> laguerreSlopeTable{};
    std::array<float, kNodePowers * kMaxLaguerrePoints> nodePowerTable{};
    static constexpr int radialOffset(int n, int lambda, int i) {
        return (lambda * kLaguerreOrders + n) * kMaxLaguerrePoints + (i - 1);
    }
    float* laguerreOnMesh(int n, int lambda) { return &laguerreOnMeshTable[radialOffset(n, lambda, 1)]; }
    float* laguerreSlope(int n, int lambda) { return &laguerreSlopeTable[radialOffset(n, lambda, 1)]; }
    float* nodePower(int p) { return &nodePowerTable[(p + 1) * kMaxLaguerrePoints]; }

    // Axial integral tables (i, a, b), a and b = 1 .. NMAX+2; the radial node
    // runs fastest. zIntegral*(a, b) points at the entry of node i = 1.
    std::array<float, kHermiteOrders * kHermiteOrders * kMaxLaguerrePoints> zIntegralCentralTable{};
    std::array<float, kHermiteOrders * kHermiteOrders * kMaxLaguerrePoints> zIntegralSpinOrbitTable{};
    static constexpr int axialOffset(int a, int b) {
        return ((b - 1) * kHermiteOrders + (a - 1)) * kMaxLaguerrePoints;
    }
    float* zIntegralCentral(int a, int b) { return &zIntegralCentralTable[axialOffset(a, b)]; }
    float* zIntegralSpinOrbit(int a, int b) { return &zIntegralSpinOrbitTable[axialOffset(a, b)]; }

    // The axial tables as the block matrix reads them: for a bra order a and
    // a radial node i, the values of consecutive ket states of one transverse
    // state lie side by side, so that several matrix elements of a row are
    // formed at once. Layout 0 places the ket orders b = 1, 2, 3, ... in
    // consecutive slots (a shape without reflection symmetry, whose runs of
    // kets step n_z by 1); layout 1 places the orders of one parity in
    // consecutive slots (odd b first, then even b; the runs of a
    // reflection-symmetric shape step n_z by 2). For the pair (a, b), with
    // Ms = zIntegralSpinOrbit:
    //   central, spinOrbit: zIntegralCentral(i, a, b), Ms(i, a, b);
    //   braSlope = -0.5 Ms(i, a+1, b) + n_z1 Ms(i, a-1, b),
    //   ketSlope = -0.5 Ms(i, a, b+1) + n_z2 Ms(i, a, b-1),
    // (n_z1 = a - 1, n_z2 = b - 1; the second term left out for n_z = 0), the
    // axial-derivative parts of the Lambda-changing spin-orbit elements.
    // Orders a, b = 1 .. NMAX+1; built by buildAxialIntegrals.
    static constexpr int kKetSlots = kHermiteOrders + 4;  // room for the lanes past a row's last ket
    static constexpr int kKetLayouts = 2;
    struct KetOrderedTables {
        std::array<float, kHermiteOrders * kMaxLaguerrePoints * kKetSlots> central{};
        std::array<float, kHermiteOrders * kMaxLaguerrePoints * kKetSlots> spinOrbit{};
        std::array<float, kHermiteOrders * kMaxLaguerrePoints * kKetSlots> braSlope{};
        std::array<float, kHermiteOrders * kMaxLaguerrePoints * kKetSlots> ketSlope{};
    };
    std::array<KetOrderedTables, kKetLayouts> ketOrdered{};
    static constexpr int ketSlot(int layout, int b) {
        return layout == 0 ? b - 1 : ((b - 1) % 2) * (kHermiteOrders / 2) + (b - 1) / 2;
    }
    // Offset of (a, node i = 1, slot 0); node i adds (i - 1) * kKetSlots.
    static constexpr int ketOrderedOffset(int a) { return (a - 1) * kMaxLaguerrePoints * kKetSlots; }

    // Radial weights of the current transverse pair of the block matrix.
    std::array<float, kMaxLaguerrePoints> centralWeight{};
    std::array<float, kMaxLaguerrePoints> soWeightA{};
    std::array<float, kMaxLaguerrePoints> soWeightB{};

    // The current block: its basis, its matrix (column-major, leading
    // dimension kMaxBlockDimension, element (K1, K2) from 1), eigenvalues and
    // the solver's work vector.
    BlockBasis basis;
    std::array<float, kMaxBlockDimension * kMaxBlockDimension> blockHamiltonianTable{};
    std::array<float, kMaxBlockDimension> blockEnergies{};
    std::array<float, kMaxBlockDimension> blockWork{};
    float& blockHamiltonian(int k1, int k2) {
        return blockHamiltonianTable[(k1 - 1) + (k2 - 1) * kMaxBlockDimension];
    }

    // The level list of the latest call: levelEnergy(1 .. levelCount) ascending,
    // and the same levels with their block quantum numbers.
    int levelCount = 0;
    std::array<float, kLevelCapacity> levelEnergy{};
    std::array<LevelRecord, kLevelCapacity> levels{};
    // Where the levels of each block begin in the list before sorting, and
    // the room the sort merges them in.
    static constexpr int kMaxBlocks = 2 * (kMaxShell + 1);
    std::array<int, kMaxBlocks + 1> blockLevelStart{};
    std::array<LevelRecord, kLevelCapacity> levelScratch{};

    // The blocks of the call reduced to tridiagonal form whose QL stage has
    // still to run, in the order of the loop: block b's diagonal and
    // sub-diagonal start at pendingSystems[b].d and .e, at the offset its
    // levels take in the list.
    std::array<float, kLevelCapacity> pendingDiagonal{};
    std::array<float, kLevelCapacity> pendingOffDiagonal{};
    std::array<TridiagonalSystem, kMaxBlocks> pendingSystems{};

    // The settings the quadrature rules, the Hermite values at the axial
    // nodes, the normalisation tables and the radial tables were last built
    // for. These depend on the settings alone, not on the shape or the
    // potential, so a call with the same settings finds them as it would
    // build them.
    struct RuleSettings {
        int ILPUNH = -1;
        int ILPUNL = -1;
        float hermiteTolerance = 0.0f;
        float laguerreTolerance = 0.0f;
        int NMAX = -1;
        ReflectionSymmetry reflectionSymmetry = ReflectionSymmetry::Symmetric;
        bool operator==(const RuleSettings&) const = default;
    };
    bool rulesBuilt = false;
    RuleSettings rulesBuiltFor;

    // What the latest call was given and how many blocks it visited.
    float hbarOmegaPerp = 0.0f;
    float hbarOmegaZ = 0.0f;
    int NMAX = 0;
    ReflectionSymmetry reflectionSymmetry = ReflectionSymmetry::Symmetric;
    int blocksVisited = 0;
    int emptyBlocks = 0;
};

}  // namespace emass

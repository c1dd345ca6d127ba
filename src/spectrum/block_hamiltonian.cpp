#include "spectrum/block_hamiltonian.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/errors.hpp"

namespace emass {

namespace {

// A transverse state (spin, Lambda, n_rho) and the run of block positions
// first .. last that share it (ascending n_z). blockBasis lists the states
// by spin, then n_rho, then n_z, so each transverse state is one run.
struct TransverseRun {
    int twoSigma, lambda, nRho, Nperp;
    int first, last;  // positions, 1-based
};

constexpr int kMaxRuns = 2 * kMaxNrho;

void checkSqrtFactorialIndex(int lambda, int nRho) {
    if (lambda + nRho + 1 > kNormalisationEntries) throw StopError("NDSFACT");
}

// Matrix elements formed side by side: the kets of a row in groups of
// kLanes, one lane each. Every lane keeps its own sums, accumulated over the
// nodes in ascending order with the same single-precision operations as one
// element alone; the lanes only let the element sums run at the same time.
// Lanes past the last ket of a row read table slots of no meaning and are not
// stored.
constexpr int kLanes = 4;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));

Lanes loadLanes(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Lanes broadcast(float x) {
    static_assert(kLanes == 4);
    return Lanes{x, x, x, x};
}

// S_C = sum_i wc(i) Mc(i) and S_D = sum_i ws(i) Ms(i), Mc and Ms read from
// the ket-ordered tables at node stride kKetSlots; the weights come with their
// value in every lane.
void weightedSums(const Lanes* wc, const float* Mc, const Lanes* ws, const float* Ms, int ILPUNL, Lanes& sumC,
                  Lanes& sumS) {
    constexpr int stride = SpectrumWorkspace::kKetSlots;
    sumC = Lanes{};
    sumS = Lanes{};
    for (int i = 0; i < ILPUNL; ++i) {
        sumC = sumC + wc[i] * loadLanes(Mc + i * stride);
        sumS = sumS + ws[i] * loadLanes(Ms + i * stride);
    }
}

// weightedSums for two groups of lanes at once, the second kLanes slots
// after the first: four independent running sums, so that the additions of
// one node do not wait on each other.
void weightedSumsTwice(const Lanes* wc, const float* Mc, const Lanes* ws, const float* Ms, int ILPUNL,
                       Lanes* sumC, Lanes* sumS) {
    constexpr int stride = SpectrumWorkspace::kKetSlots;
    Lanes c0{}, c1{}, s0{}, s1{};
    for (int i = 0; i < ILPUNL; ++i) {
        c0 = c0 + wc[i] * loadLanes(Mc + i * stride);
        c1 = c1 + wc[i] * loadLanes(Mc + i * stride + kLanes);
        s0 = s0 + ws[i] * loadLanes(Ms + i * stride);
        s1 = s1 + ws[i] * loadLanes(Ms + i * stride + kLanes);
    }
    sumC[0] = c0;
    sumC[1] = c1;
    sumS[0] = s0;
    sumS[1] = s1;
}

// slopeSums for two groups of lanes at once, as weightedSumsTwice.
void slopeSumsTwice(const Lanes* wa, const float* bra, const Lanes* wb, const float* ket, int ILPUNL, Lanes* sum) {
    constexpr int stride = SpectrumWorkspace::kKetSlots;
    Lanes t0{}, t1{};
    for (int i = 0; i < ILPUNL; ++i) {
        t0 = t0 + (wa[i] * loadLanes(bra + i * stride) + wb[i] * loadLanes(ket + i * stride));
        t1 = t1 + (wa[i] * loadLanes(bra + i * stride + kLanes) + wb[i] * loadLanes(ket + i * stride + kLanes));
    }
    sum[0] = t0;
    sum[1] = t1;
}

// S_N = sum_i (wa(i) bra(i) + wb(i) ket(i)), bra and ket the axial slopes.
Lanes slopeSums(const Lanes* wa, const float* bra, const Lanes* wb, const float* ket, int ILPUNL) {
    constexpr int stride = SpectrumWorkspace::kKetSlots;
    Lanes sum{};
    for (int i = 0; i < ILPUNL; ++i) {
        sum = sum + (wa[i] * loadLanes(bra + i * stride) + wb[i] * loadLanes(ket + i * stride));
    }
    return sum;
}

// The ket-ordered layout of a run and the slot of its first state: runs step
// n_z by 1 (layout 0) or by 2 (layout 1) from one state to the next.
struct RunSlots {
    int layout;
    int firstSlot;
};

RunSlots runSlots(const BlockBasis& basis, int first, int last) {
    const int step = last > first ? basis.stateNz[first] - basis.stateNz[first - 1] : 1;
    if (step != 1 && step != 2) throw std::logic_error("block basis: a run of kets steps n_z by neither 1 nor 2");
    for (int k = first + 1; k <= last; ++k) {
        if (basis.stateNz[k - 1] - basis.stateNz[k - 2] != step) {
            throw std::logic_error("block basis: a run of kets with a gap in n_z");
        }
    }
    const int layout = step - 1;
    return {layout, SpectrumWorkspace::ketSlot(layout, basis.stateNz[first - 1] + 1)};
}

}  // namespace

void fillBlockHamiltonian(SpectrumWorkspace& ws, const SpectrumConstants& constants, int ILPUNL) {
    const BlockBasis& basis = ws.basis;
    const NormalisationTables& norms = ws.norms;
    const int dimension = basis.blockDimension;

    std::array<TransverseRun, kMaxRuns> runs{};
    int runCount = 0;
    for (int position = 1; position <= dimension; ++position) {
        const int at = position - 1;
        if (runCount > 0) {
            TransverseRun& run = runs[runCount - 1];
            if (run.twoSigma == basis.stateTwoSigma[at] && run.nRho == basis.stateNrho[at]) {
                run.last = position;
                continue;
            }
        }
        const int lambda = basis.stateLambda[at];
        const int nRho = basis.stateNrho[at];
        runs[runCount++] = {basis.stateTwoSigma[at], lambda, nRho, 2 * nRho + lambda, position, position};
    }

    const float* weights = ws.laguerreWeights.data();
    float* centralWeight = ws.centralWeight.data();
    float* soWeightA = ws.soWeightA.data();
    float* soWeightB = ws.soWeightB.data();

    for (int r1 = 0; r1 < runCount; ++r1) {
        const TransverseRun& bra = runs[r1];
        checkSqrtFactorialIndex(bra.lambda, bra.nRho);
        const double C1 = 2.0 * norms.sqrtFactorial[bra.nRho] / norms.sqrtFactorial[bra.nRho + bra.lambda];
        const float T1 = static_cast<float>(bra.Nperp + 1) * constants.halfPerp;
        const float* L1 = ws.laguerreOnMesh(bra.nRho, bra.lambda);
        const float* D1 = ws.laguerreSlope(bra.nRho, bra.lambda);

        for (int r2 = 0; r2 <= r1; ++r2) {
            const TransverseRun& ket = runs[r2];
            checkSqrtFactorialIndex(ket.lambda, ket.nRho);
            const double C12 = C1 * norms.sqrtFactorial[ket.nRho] / norms.sqrtFactorial[ket.nRho + ket.lambda];
            const float* L2 = ws.laguerreOnMesh(ket.nRho, ket.lambda);
            const float* D2 = ws.laguerreSlope(ket.nRho, ket.lambda);
            const bool sameLambda = bra.lambda == ket.lambda;

            if (sameLambda) {
                const int lambda = bra.lambda;
                const float lambdaReal = static_cast<float>(lambda);
                const float* power = ws.nodePower(lambda);
                const float* powerBelow = ws.nodePower(lambda - 1);
                const double soFactor = static_cast<double>(constants.soPerpFactor) * C12;
                const double twoSigma = static_cast<double>(bra.twoSigma);
                for (int i = 0; i < ILPUNL; ++i) {
                    const double v = weights[i];
                    centralWeight[i] = static_cast<float>(
                        v * (static_cast<double>(((L1[i] * L2[i]) * power[i]) * 0.5f) * C12));
                    const float slopes = (D1[i] * L2[i] + L1[i] * D2[i]) * lambdaReal;
                    soWeightB[i] = static_cast<float>(
                        -v * (((static_cast<double>(slopes) * soFactor) * twoSigma) *
                              static_cast<double>(powerBelow[i])));
                }
            } else {
                // Here 2 Sigma1 = +1, 2 Sigma2 = -1 and Lambda2 = Lambda1 + 1.
                const float lambda1 = static_cast<float>(bra.lambda);
                const float lambda2 = static_cast<float>(ket.lambda);
                const float* power = ws.nodePower(bra.lambda);
                const double mixed = static_cast<double>(constants.soMixedFactor) * C12;
                for (int i = 0; i < ILPUNL; ++i) {
                    const double v = weights[i];
                    const double P = static_cast<double>(power[i]) * mixed;
                    const float a = (L1[i] * L2[i] + L1[i] * D2[i]) * lambda2 - L1[i] * D2[i] * lambda1;
                    const float b = (L1[i] * L2[i] + D1[i] * L2[i]) * lambda1 - D1[i] * L2[i] * lambda2;
                    soWeightA[i] = static_cast<float>(static_cast<double>(a) * P * v);
                    soWeightB[i] = static_cast<float>(static_cast<double>(b) * P * v);
                }
            }

            // The weights in every lane, for the groups of kets below.
            Lanes wideA[kMaxLaguerrePoints], wideB[kMaxLaguerrePoints];
            const float* first = sameLambda ? centralWeight : soWeightA;
            for (int i = 0; i < ILPUNL; ++i) {
                wideA[i] = broadcast(first[i]);
                wideB[i] = broadcast(soWeightB[i]);
            }

            const RunSlots slots = runSlots(basis, ket.first, ket.last);
            const SpectrumWorkspace::KetOrderedTables& tables = ws.ketOrdered[slots.layout];
            for (int k1 = bra.first; k1 <= bra.last; ++k1) {
                const int nz1 = basis.stateNz[k1 - 1];
                const int a1 = nz1 + 1;
                const float norm1 = norms.hermiteNorm[nz1];
                const int k2End = (r2 == r1) ? k1 : ket.last;
                const int rowOffset = SpectrumWorkspace::ketOrderedOffset(a1) + slots.firstSlot - ket.first;
                // Two groups of kLanes kets at a time where the row has them.
                for (int k2First = ket.first; k2First <= k2End; k2First += 2 * kLanes) {
                    const int remaining = k2End - k2First + 1;
                    const int groups = remaining > kLanes ? 2 : 1;
                    const int lanes = std::min(groups * kLanes, remaining);
                    const int at = rowOffset + k2First;
                    float V[2 * kLanes];
                    if (sameLambda) {
                        Lanes sumCentral[2], sumSpinOrbit[2];
                        if (groups == 2) {
                            weightedSumsTwice(wideA, &tables.central[at], wideB, &tables.spinOrbit[at], ILPUNL,
                                              sumCentral, sumSpinOrbit);
                        } else {
                            weightedSums(wideA, &tables.central[at], wideB, &tables.spinOrbit[at], ILPUNL,
                                         sumCentral[0], sumSpinOrbit[0]);
                        }
                        for (int j = 0; j < lanes; ++j) {
                            const float norm2 = norms.hermiteNorm[basis.stateNz[k2First + j - 1]];
                            V[j] = ((sumSpinOrbit[j / kLanes][j % kLanes] + sumCentral[j / kLanes][j % kLanes]) *
                                    norm1) *
                                   norm2;
                        }
                    } else {
                        // The axial derivative of order n brings in the orders
                        // n + 1 (factor -1/2) and n - 1 (factor n): the slope
                        // tables.
                        Lanes sum[2];
                        if (groups == 2) {
                            slopeSumsTwice(wideA, &tables.braSlope[at], wideB, &tables.ketSlope[at], ILPUNL, sum);
                        } else {
                            sum[0] = slopeSums(wideA, &tables.braSlope[at], wideB, &tables.ketSlope[at], ILPUNL);
                        }
                        for (int j = 0; j < lanes; ++j) {
                            const float norm2 = norms.hermiteNorm[basis.stateNz[k2First + j - 1]];
                            V[j] = (sum[j / kLanes][j % kLanes] * norm1) * norm2;
                        }
                    }
                    for (int j = 0; j < lanes; ++j) {
                        const int k2 = k2First + j;
                        const int nz2 = basis.stateNz[k2 - 1];
                        float T = 1.0e-10f;
                        if (sameLambda) {
                            if (bra.nRho == ket.nRho && nz1 == nz2) {
                                T = (static_cast<float>(nz1) + 0.5f) * constants.halfZ + T1;
                            } else if (bra.nRho == ket.nRho && std::abs(nz1 - nz2) == 2) {
                                const int m = std::min(nz1, nz2);
                                T = static_cast<float>(((norms.sqrtInteger[m + 1] * constants.halfZ) *
                                                        norms.sqrtInteger[m + 2]) *
                                                       (-0.5));
                            } else if (nz1 == nz2 && std::abs(bra.nRho - ket.nRho) == 1) {
                                const int m = std::min(bra.nRho, ket.nRho);
                                T = static_cast<float>((norms.sqrtInteger[m + 1] * constants.halfPerp) *
                                                       norms.sqrtInteger[bra.lambda + m + 1]);
                            }
                        }
                        const float element = V[j] + T;
                        ws.blockHamiltonian(k1, k2) = element;
                        ws.blockHamiltonian(k2, k1) = element;
                    }
                }
            }
        }
    }
}

}  // namespace emass

#include "spectrum/block_hamiltonian.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "io/errors.hpp"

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

            for (int k1 = bra.first; k1 <= bra.last; ++k1) {
                const int nz1 = basis.stateNz[k1 - 1];
                const int a1 = nz1 + 1;
                const float norm1 = norms.hermiteNorm[nz1];
                const int k2End = (r2 == r1) ? k1 : ket.last;
                for (int k2 = ket.first; k2 <= k2End; ++k2) {
                    const int nz2 = basis.stateNz[k2 - 1];
                    const int b2 = nz2 + 1;
                    const float norm2 = norms.hermiteNorm[nz2];
                    float V;
                    float T = 1.0e-10f;
                    if (sameLambda) {
                        const float* Mc = ws.zIntegralCentral(a1, b2);
                        const float* Ms = ws.zIntegralSpinOrbit(a1, b2);
                        float sumCentral = 0.0f;
                        float sumSpinOrbit = 0.0f;
                        for (int i = 0; i < ILPUNL; ++i) {
                            sumCentral = sumCentral + centralWeight[i] * Mc[i];
                            sumSpinOrbit = sumSpinOrbit + soWeightB[i] * Ms[i];
                        }
                        V = ((sumSpinOrbit + sumCentral) * norm1) * norm2;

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
                    } else {
                        // The axial derivative of order n brings in the orders
                        // n + 1 (factor -1/2) and n - 1 (factor n).
                        const float* braUp = ws.zIntegralSpinOrbit(a1 + 1, b2);
                        const float* braDown = nz1 > 0 ? ws.zIntegralSpinOrbit(a1 - 1, b2) : nullptr;
                        const float* ketUp = ws.zIntegralSpinOrbit(a1, b2 + 1);
                        const float* ketDown = nz2 > 0 ? ws.zIntegralSpinOrbit(a1, b2 - 1) : nullptr;
                        const float nz1Real = static_cast<float>(nz1);
                        const float nz2Real = static_cast<float>(nz2);
                        float sum = 0.0f;
                        for (int i = 0; i < ILPUNL; ++i) {
                            float braPart = -0.5f * braUp[i];
                            if (braDown) braPart = braPart + nz1Real * braDown[i];
                            float ketPart = -0.5f * ketUp[i];
                            if (ketDown) ketPart = ketPart + nz2Real * ketDown[i];
                            sum = sum + (soWeightA[i] * braPart + soWeightB[i] * ketPart);
                        }
                        V = (sum * norm1) * norm2;
                    }
                    const float element = V + T;
                    ws.blockHamiltonian(k1, k2) = element;
                    ws.blockHamiltonian(k2, k1) = element;
                }
            }
        }
    }
}

}  // namespace emass

/*
 * Turns potentials sampled on the quadrature mesh into the tables a block matrix is assembled
 * from. The workspace carries the data between steps: nodes and weights come first, and the mesh
 * potentials and Hermite values must be in place before the axial integrals, while the radial
 * tables depend on the Laguerre nodes alone. Axial integrals start as direct sums near the
 * diagonal, grow outwards by recurrence, and are then combined into slopes and copied in ket
 * order. Filling and summing apply the same node test, so both need the same symmetry argument.
 */
#include "spectrum/mesh_tables.hpp"

#include <array>
#include <cmath>

#include "spectrum/oscillator_basis.hpp"

namespace emass {

// Each length is 197.3289 / sqrt(938.9059 hbarOmega), about 2.28 for hbarOmega = 8, then divided
// by radiusScale. As 38938.695 is 197.3289 squared, soPerpFactor equals oscillatorMassFactor over
// the square of the unscaled perpendicular length, and soMixedFactor the same over the product of
// both unscaled lengths. Both energies must be positive.
SpectrumConstants spectrumConstants(float hbarOmegaPerp, float hbarOmegaZ, float radiusScale,
                                    float oscillatorMassFactor) {
    SpectrumConstants c{};
    c.halfPerp = hbarOmegaPerp * 0.5f;
    c.halfZ = hbarOmegaZ * 0.5f;
    c.bPerpR = 197.3289f / std::sqrt(938.9059f * hbarOmegaPerp) / radiusScale;
    c.bZR = 197.3289f / std::sqrt(938.9059f * hbarOmegaZ) / radiusScale;
    const float massFactor = (oscillatorMassFactor * 938.9059f) / 38938.695f;
    c.soPerpFactor = hbarOmegaPerp * massFactor;
    c.soMixedFactor = std::sqrt(hbarOmegaPerp * hbarOmegaZ) * massFactor;
    return c;
}

// The Laguerre variable is (rho / b)^2, hence the square root of the node. Entries of skipped
// axial nodes keep their previous contents, so a reader of the mesh arrays has to apply
// axialNodeUsed as well.
void buildMeshPotentials(SpectrumWorkspace& ws, const SpectrumConstants& constants, int ILPUNL, int ILPUNH,
                         float zShift, ReflectionSymmetry reflectionSymmetry, const MeshPotentialFunction& potentials) {
    for (int i = 1; i <= ILPUNL; ++i) {
        const float rho = std::sqrt(ws.laguerreNodes[i - 1]) * constants.bPerpR;
        for (int k = 1; k <= ILPUNH; ++k) {
            const float node = ws.hermiteNodes[k - 1];
            if (!axialNodeUsed(node, reflectionSymmetry)) continue;
            const float z = node * constants.bZR + zShift;
            const MeshPotential v = potentials(z, rho);
            ws.centralOnMesh(i, k) = v.central;
            ws.spinOrbitOnMesh(i, k) = v.spinOrbit;
        }
    }
}

void buildRadialTables(SpectrumWorkspace& ws, int ILPUNL, int NMAX) {
    const int orders = NMAX / 2;
    for (int lambda = 0; lambda <= NMAX; ++lambda) {
        const float lambdaReal = static_cast<float>(lambda);
        for (int i = 1; i <= ILPUNL; ++i) {
            const float x = ws.laguerreNodes[i - 1];
            laguerrePolynomials(x, orders, lambda, ws.laguerreWork.data(), ws.laguerreSlopeWork.data());
            for (int n = 0; n <= orders; ++n) {
                const float L = ws.laguerreWork[n];
                ws.laguerreOnMesh(n, lambda)[i - 1] = L;
                // With f = x^(Lambda/2) e^(-x/2) L, the operator 2x d/dx yields (Lambda - x) L
                // from the power and the exponential; the second term adds the part from the
                // polynomial's own slope.
                ws.laguerreSlope(n, lambda)[i - 1] = (lambdaReal - x) * L + 2.0f * ws.laguerreSlopeWork[n];
            }
        }
    }
    // x^p rounded once from the double-precision power.
    for (int p = -1; p <= NMAX; ++p) {
        // The power p = -1 divides by the node, so no Laguerre node may be zero.
        float* power = ws.nodePower(p);
        for (int i = 1; i <= ILPUNL; ++i) {
            power[i - 1] = static_cast<float>(std::pow(static_cast<double>(ws.laguerreNodes[i - 1]), p));
        }
    }
}

namespace {

// M(i, a, b) = sum over the used nodes k, ascending, of
// ((H_(a-1)(xi_k) H_(b-1)(xi_k)) w_k) V(i, k), for both potentials. The
// products and sums are held in double precision: at the outer nodes the
// product of two Hermite polynomials of high order exceeds the range of
// single precision (H_20(7.6)^2 is about 1e47) although the weighted value is
// small; only the stored entries are single precision.
void directAxialSum(SpectrumWorkspace& ws, int ILPUNL, int ILPUNH, ReflectionSymmetry reflectionSymmetry, int a, int b) {
    // Fixed-size accumulators: ILPUNL must not exceed kMaxLaguerrePoints.
    std::array<double, kMaxLaguerrePoints> central{};
    std::array<double, kMaxLaguerrePoints> spinOrbit{};
    for (int k = 1; k <= ILPUNH; ++k) {
        if (!axialNodeUsed(ws.hermiteNodes[k - 1], reflectionSymmetry)) continue;
        const double factor = (static_cast<double>(ws.hermiteOnMesh(k, a - 1)) * ws.hermiteOnMesh(k, b - 1)) *
                              ws.hermiteWeights[k - 1];
        // Stepping from (1, k) with i relies on the radial index being the contiguous one in both
        // mesh arrays.
        const float* centralRow = &ws.centralOnMesh(1, k);
        const float* spinOrbitRow = &ws.spinOrbitOnMesh(1, k);
        for (int i = 0; i < ILPUNL; ++i) {
            central[i] = central[i] + factor * centralRow[i];
            spinOrbit[i] = spinOrbit[i] + factor * spinOrbitRow[i];
        }
    }
    float* centralTable = ws.zIntegralCentral(a, b);
    float* spinOrbitTable = ws.zIntegralSpinOrbit(a, b);
    for (int i = 0; i < ILPUNL; ++i) {
        centralTable[i] = static_cast<float>(central[i]);
        spinOrbitTable[i] = static_cast<float>(spinOrbit[i]);
    }
    if (a != b) {
        float* centralMirror = ws.zIntegralCentral(b, a);
        float* spinOrbitMirror = ws.zIntegralSpinOrbit(b, a);
        for (int i = 0; i < ILPUNL; ++i) {
            centralMirror[i] = centralTable[i];
            spinOrbitMirror[i] = spinOrbitTable[i];
        }
    }
}

// M(i, a, b) = M(i, a-1, b+1) - 2(a-2) M(i, a-2, b) [+ 2(b-1) M(i, a-1, b-1)],
// stored at (i, a, b) and (i, b, a).
void recurAxial(float* (SpectrumWorkspace::*table)(int, int), SpectrumWorkspace& ws, int ILPUNL, int a, int b) {
    // Follows from H_(m+1) = 2x H_m - 2m H_(m-1): the factor 2x is moved from the bra polynomial
    // to the ket polynomial. For a = 3, b = 1 it gives M(2,2) - 2 M(1,1), that is 4x^2 - 2 = H_2
    // H_0 under the integral. Needs a >= 3, so that order a - 2 exists.
    float* target = (ws.*table)(a, b);
    const float* up = (ws.*table)(a - 1, b + 1);
    const float* down = (ws.*table)(a - 2, b);
    const float downFactor = static_cast<float>(2 * (a - 2));
    for (int i = 0; i < ILPUNL; ++i) target[i] = up[i] - downFactor * down[i];
    if (b > 1) {
        const float* both = (ws.*table)(a - 1, b - 1);
        const float bothFactor = static_cast<float>(2 * (b - 1));
        for (int i = 0; i < ILPUNL; ++i) target[i] = target[i] + bothFactor * both[i];
    }
    float* mirror = (ws.*table)(b, a);
    for (int i = 0; i < ILPUNL; ++i) mirror[i] = target[i];
}

}  // namespace

void buildAxialIntegrals(SpectrumWorkspace& ws, int ILPUNL, int ILPUNH, int NMAX, ReflectionSymmetry reflectionSymmetry) {
    // Order a stands for n_z = a - 1. The slopes of n_z = NMAX reach one order higher, which makes
    // NMAX + 2 orders.
    const int orders = NMAX + 2;
    for (int a = 1; a <= orders; ++a) directAxialSum(ws, ILPUNL, ILPUNH, reflectionSymmetry, a, a);
    // For a symmetric shape an odd difference has a vanishing integral over the full axis, but the
    // sum over the lower nodes alone would not give zero, so these entries must not be formed.
    if (reflectionSymmetry != ReflectionSymmetry::Symmetric) {
        for (int a = 2; a <= orders; ++a) directAxialSum(ws, ILPUNL, ILPUNH, reflectionSymmetry, a, a - 1);
    }
    auto recurDifference = [&](int d) {
        // b has to ascend: entry (b + d, b) uses (b + d - 1, b - 1) of the same difference,
        // written one pass earlier. Its other two sources have difference d - 2.
        for (int b = 1; b <= orders - d; ++b) {
            recurAxial(&SpectrumWorkspace::zIntegralCentral, ws, ILPUNL, b + d, b);
            recurAxial(&SpectrumWorkspace::zIntegralSpinOrbit, ws, ILPUNL, b + d, b);
        }
    };
    // Even differences grow from the diagonal and odd ones from the first off-diagonal, so the two
    // chains are independent. For NMAX = 2, d = 2 gives (3,1) and (4,2), and d = 3 gives (4,1).
    for (int d = 2; d <= NMAX + 1; d += 2) recurDifference(d);
    if (reflectionSymmetry != ReflectionSymmetry::Symmetric) {
        for (int d = 3; d <= NMAX + 1; d += 2) recurDifference(d);
    }

    // The tables of the block matrix, ordered by ket, for n_z1, n_z2 = 0 .. NMAX.
    std::array<float, kMaxLaguerrePoints> braSlope{};
    std::array<float, kMaxLaguerrePoints> ketSlope{};
    for (int b = 1; b <= NMAX + 1; ++b) {
        for (int a = 1; a <= NMAX + 1; ++a) {
            const float* central = ws.zIntegralCentral(a, b);
            const float* spinOrbit = ws.zIntegralSpinOrbit(a, b);
            // For a reflection-symmetric shape the integrals of an odd and the
            // slopes of an even difference of orders are never read.
            const bool integrals = !(reflectionSymmetry == ReflectionSymmetry::Symmetric && (a - b) % 2 != 0);
            // A slope shifts one order by 1 and so reads integrals of the opposite parity of a -
            // b; for a symmetric shape those exist only when a - b is odd.
            const bool slopes = !(reflectionSymmetry == ReflectionSymmetry::Symmetric && (a - b) % 2 == 0);
            if (slopes) {
                const float nz1 = static_cast<float>(a - 1);
                const float nz2 = static_cast<float>(b - 1);
                const float* braUp = ws.zIntegralSpinOrbit(a + 1, b);
                const float* ketUp = ws.zIntegralSpinOrbit(a, b + 1);
                // The derivative of H_n e^(-x^2/2) is (n H_(n-1) - H_(n+1) / 2) e^(-x^2/2), so a
                // slope is a combination of two neighbouring spin-orbit integrals.
                for (int i = 0; i < ILPUNL; ++i) braSlope[i] = -0.5f * braUp[i];
                // For n_z = 0 the lower term has a zero factor, and order 0 is not in the table.
                if (a > 1) {
                    const float* braDown = ws.zIntegralSpinOrbit(a - 1, b);
                    for (int i = 0; i < ILPUNL; ++i) braSlope[i] = braSlope[i] + nz1 * braDown[i];
                }
                for (int i = 0; i < ILPUNL; ++i) ketSlope[i] = -0.5f * ketUp[i];
                if (b > 1) {
                    const float* ketDown = ws.zIntegralSpinOrbit(a, b - 1);
                    for (int i = 0; i < ILPUNL; ++i) ketSlope[i] = ketSlope[i] + nz2 * ketDown[i];
                }
            }
            for (int layout = 0; layout < SpectrumWorkspace::kKetLayouts; ++layout) {
                SpectrumWorkspace::KetOrderedTables& t = ws.ketOrdered[layout];
                // For a fixed bra and radial node the kets lie within one run of kKetSlots
                // entries, in the order set by the layout; successive radial nodes are kKetSlots
                // apart.
                const int at = SpectrumWorkspace::ketOrderedOffset(a) + SpectrumWorkspace::ketSlot(layout, b);
                for (int i = 0; i < ILPUNL; ++i) {
                    const int k = at + i * SpectrumWorkspace::kKetSlots;
                    // Entries excluded by parity are left untouched rather than zeroed, so they
                    // may hold values of an earlier call.
                    if (integrals) {
                        t.central[k] = central[i];
                        t.spinOrbit[k] = spinOrbit[i];
                    }
                    if (slopes) {
                        t.braSlope[k] = braSlope[i];
                        t.ketSlope[k] = ketSlope[i];
                    }
                }
            }
        }
    }
}

}  // namespace emass

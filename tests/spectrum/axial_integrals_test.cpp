// The axial integral tables: the Hermite recurrence must reproduce the direct
// sums over the axial nodes, and a reflection-symmetric shape must use only
// the nodes at or below the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "spectrum/mesh_tables.hpp"
#include "spectrum/oscillator_basis.hpp"

namespace emass {
namespace {

constexpr int kRadial = 5;
constexpr int kAxial = 12;

// Nodes symmetric about 0 and descending, weights of Gaussian decay and
// smooth positive potentials; the recurrence holds node by node, so any
// nodes will do.
std::unique_ptr<SpectrumWorkspace> syntheticMesh(int NMAX, ReflectionSymmetry reflectionSymmetry) {
    auto ws = std::make_unique<SpectrumWorkspace>();
    for (int k = 1; k <= kAxial / 2; ++k) {
        const float node = 0.45f * static_cast<float>(kAxial / 2 - k) + 0.2f;
        ws->hermiteNodes[k - 1] = node;
        ws->hermiteNodes[kAxial - k] = -node;
    }
    for (int k = 1; k <= kAxial; ++k) {
        const float node = ws->hermiteNodes[k - 1];
        ws->hermiteWeights[k - 1] = 0.3f * std::exp(-node * node) * (reflectionSymmetry == ReflectionSymmetry::Symmetric ? 2.0f : 1.0f);
        hermitePolynomials(node, NMAX + 1, &ws->hermiteOnMesh(k, 0), ws->hermiteSlopeWork.data());
        for (int i = 1; i <= kRadial; ++i) {
            const bool used = axialNodeUsed(node, reflectionSymmetry);
            const float nan = std::numeric_limits<float>::quiet_NaN();
            ws->centralOnMesh(i, k) = used ? 40.0f / (1.0f + std::exp(node + 0.3f * i)) + 1.0f : nan;
            ws->spinOrbitOnMesh(i, k) = used ? 2.0f + std::sin(node * static_cast<float>(i)) : nan;
        }
    }
    return ws;
}

double directSum(SpectrumWorkspace& ws, bool central, int i, int a, int b, ReflectionSymmetry reflectionSymmetry) {
    double sum = 0.0;
    for (int k = 1; k <= kAxial; ++k) {
        if (!axialNodeUsed(ws.hermiteNodes[k - 1], reflectionSymmetry)) continue;
        const double value = central ? ws.centralOnMesh(i, k) : ws.spinOrbitOnMesh(i, k);
        sum += static_cast<double>(ws.hermiteOnMesh(k, a - 1)) * ws.hermiteOnMesh(k, b - 1) *
               ws.hermiteWeights[k - 1] * value;
    }
    return sum;
}

void expectRecurrenceMatchesDirectSums(int NMAX, ReflectionSymmetry reflectionSymmetry) {
    auto ws = syntheticMesh(NMAX, reflectionSymmetry);
    buildAxialIntegrals(*ws, kRadial, kAxial, NMAX, reflectionSymmetry);
    for (bool central : {true, false}) {
        auto table = central ? &SpectrumWorkspace::zIntegralCentral : &SpectrumWorkspace::zIntegralSpinOrbit;
        for (int a = 1; a <= NMAX + 2; ++a) {
            for (int b = 1; b <= NMAX + 2; ++b) {
                if (reflectionSymmetry == ReflectionSymmetry::Symmetric && (a - b) % 2 != 0) continue;  // never formed, never read
                for (int i = 1; i <= kRadial; ++i) {
                    const double expected = directSum(*ws, central, i, a, b, reflectionSymmetry);
                    // |M(a, b)| <= sqrt(M(a, a) M(b, b)) for a positive potential.
                    const double scale = std::sqrt(directSum(*ws, central, i, a, a, reflectionSymmetry) *
                                                   directSum(*ws, central, i, b, b, reflectionSymmetry));
                    const float got = ((*ws).*table)(a, b)[i - 1];
                    ASSERT_TRUE(std::isfinite(got)) << a << " " << b;
                    ASSERT_NEAR(got, expected, 1e-4 * scale)
                        << (central ? "central" : "spin-orbit") << " i=" << i << " a=" << a << " b=" << b;
                    ASSERT_EQ(got, ((*ws).*table)(b, a)[i - 1]);
                }
            }
        }
    }
}

TEST(AxialIntegrals, RecurrenceMatchesDirectSumsWithoutReflectionSymmetry) {
    expectRecurrenceMatchesDirectSums(8, ReflectionSymmetry::Asymmetric);
}

TEST(AxialIntegrals, ReflectionSymmetricShapeUsesOnlyTheLowerHalfOfTheMesh) {
    // The potential at the nodes above the origin is NaN: any use of it
    // would show in the tables.
    expectRecurrenceMatchesDirectSums(9, ReflectionSymmetry::Symmetric);
}

}  // namespace
}  // namespace emass

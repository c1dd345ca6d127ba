// The make-up of the levels: the call with eigenvectors gives the levels of
// the energy's call bit for bit, and at the spherical shape every bound level
// is one spherical n l j, in multiplets of j + 1/2 blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "spectrum_fixture.hpp"

namespace emass {
namespace {

using testing::lead208;
using testing::requestOf;
using testing::runMicroscopic;
using testing::Shape;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LevelComposition, LabelledCallKeepsTheLevelsBitForBit) {
    struct Case {
        int kind;
        Shape shape;
    };
    const Case cases[] = {
        {Neutron, {}},
        {Proton, {0.2, 0.0, 0.05, 0.0, 0.0}},
        {Neutron, {0.15, 0.1, 0.05, 0.0, -0.02}},  // no reflection symmetry
    };
    for (const Case& c : cases) {
        Calculation plain;
        Calculation labelled;
        const double shellCorrection = runMicroscopic(plain, c.kind, lead208(c.kind), c.shape);
        const LabelledCorrection withLabels =
            labelledMicroscopicCorrection(labelled, requestOf(c.kind, lead208(c.kind), c.shape));
        EXPECT_TRUE(sameBits(shellCorrection, withLabels.shellCorrection)) << c.shape.beta2;
        const SpectrumWorkspace& a = *plain.spectrum;
        const SpectrumWorkspace& b = *labelled.spectrum;
        ASSERT_EQ(a.levelCount, b.levelCount);
        ASSERT_EQ(withLabels.compositions.size(), static_cast<std::size_t>(b.levelCount));
        for (int j = 0; j < a.levelCount; ++j) {
            ASSERT_TRUE(sameBits(a.levels[j].energy, b.levels[j].energy)) << j;
            ASSERT_TRUE(sameBits(a.levelEnergy[j], b.levelEnergy[j])) << j;
            ASSERT_EQ(a.levels[j].twoOmega, b.levels[j].twoOmega) << j;
            ASSERT_EQ(a.levels[j].parity, b.levels[j].parity) << j;
        }
        EXPECT_TRUE(plain.ownRecords.events.empty());
        EXPECT_TRUE(labelled.ownRecords.events.empty());
    }
}

// At beta = 0 the basis is spherical and l, j are good quantum numbers: a
// wrong phase between the spin components of the l.s re-expansion, or a
// wrong sign of the radial functions, would split the weights.
TEST(LevelComposition, SphericalLevelsAreWholeMultiplets) {
    for (int kind : {Neutron, Proton}) {
        Calculation calc;
        const LabelledCorrection labelled = labelledMicroscopicCorrection(calc, requestOf(kind, lead208(kind)));
        const SpectrumWorkspace& ws = *calc.spectrum;
        // (n, l, 2j) -> the 2 Omega of its levels and their energies.
        std::map<std::tuple<int, int, int>, std::vector<int>> omegas;
        std::map<std::tuple<int, int, int>, std::vector<float>> energies;
        for (int j = 0; j < ws.levelCount && ws.levels[j].energy < 0.0f; ++j) {
            const LevelComposition& c = labelled.compositions[static_cast<std::size_t>(j)];
            const LevelRecord& level = ws.levels[j];
            ASSERT_GT(c.sphericalWeight, 0.999f) << kind << " level " << j + 1;
            ASSERT_EQ(c.l % 2 == 0 ? 1 : -1, level.parity) << j + 1;
            ASSERT_TRUE(c.twoJ == 2 * c.l + 1 || c.twoJ == 2 * c.l - 1) << j + 1;
            ASSERT_GE(c.twoJ, level.twoOmega) << j + 1;
            omegas[{c.n, c.l, c.twoJ}].push_back(level.twoOmega);
            energies[{c.n, c.l, c.twoJ}].push_back(level.energy);
        }
        EXPECT_GT(omegas.size(), 15u);
        for (const auto& [state, twoOmegas] : omegas) {
            const auto [n, l, twoJ] = state;
            // Omega = 1/2 .. j once each, at one energy.
            std::vector<int> sorted = twoOmegas;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(sorted.size(), static_cast<std::size_t>((twoJ + 1) / 2)) << n << " " << l << " " << twoJ;
            for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], static_cast<int>(2 * i + 1));
            const std::vector<float>& e = energies[state];
            EXPECT_LT(*std::max_element(e.begin(), e.end()) - *std::min_element(e.begin(), e.end()), 0.002f)
                << n << " " << l << " " << twoJ;
        }
    }
}

}  // namespace
}  // namespace emass

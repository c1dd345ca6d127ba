// The ground-state spin and parity from the levels of the odd nucleons: the
// rules on constructed levels, and the asymptotic and spherical labels of
// known ground states computed at the equilibrium shapes of the set KR*.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "program/odd_nucleon_levels.hpp"
#include "program/parameter_sets.hpp"

namespace emass {
namespace {

OddNucleonState odd(int twoOmega, int parity, int lambda, int l, int twoJ) {
    OddNucleonState s;
    s.twoOmega = twoOmega;
    s.parity = parity;
    s.composition.lambda = lambda;
    s.composition.l = l;
    s.composition.twoJ = twoJ;
    return s;
}

TEST(OddNucleonLevels, SpinRules) {
    // 7/2-[523] (Lambda 3, Sigma +1/2, from h11/2), 1/2+[411] (Lambda 1,
    // Sigma -1/2, from d3/2), 5/2-[512] (Lambda 2, Sigma +1/2, from f7/2).
    const OddNucleonState p7 = odd(7, -1, 3, 5, 11), p1 = odd(1, 1, 1, 2, 3), n5 = odd(5, -1, 2, 3, 7);
    const OddNucleonState unknownJ = odd(3, 1, 1, -1, 0);
    const struct {
        int A, Z;
        std::optional<OddNucleonState> n, p;
        bool spherical;
        std::optional<std::string> jpi;  // nothing: no spin given
        SpinRule rule;
    } cases[] = {
        {166, 68, {}, {}, false, "0+", SpinRule::evenEven},
        {165, 67, {}, p7, false, "7/2-", SpinRule::deformedOdd},
        {165, 67, {}, p7, true, "11/2-", SpinRule::sphericalOdd},  // j of h11/2, parity (-1)^l
        {169, 68, n5, {}, true, "7/2-", SpinRule::sphericalOdd},
        {169, 68, unknownJ, {}, true, std::nullopt, SpinRule::sphericalOdd},
        {166, 67, n5, p7, false, "6+", SpinRule::gallagherMoszkowski},  // Sigma parallel: 7/2 + 5/2, - times -
        {166, 67, n5, p1, false, "2-", SpinRule::gallagherMoszkowski},  // antiparallel: |1/2 - 5/2|
        {166, 67, n5, p7, true, std::nullopt, SpinRule::gallagherMoszkowski},  // spherical odd-odd: none
        {165, 67, {}, {}, false, std::nullopt, SpinRule::deformedOdd},      // no level found
    };
    for (const auto& c : cases) {
        OddNucleonLevels levels;
        levels.neutron = c.n;
        levels.proton = c.p;
        const auto spin = groundStateSpin(levels, c.A, c.Z, c.spherical);
        const std::string what = std::to_string(c.A) + "," + std::to_string(c.Z) + (c.spherical ? " spherical" : "");
        if (!c.jpi) {
            EXPECT_FALSE(spin) << what;
            continue;
        }
        ASSERT_TRUE(spin) << what;
        EXPECT_EQ(spinParityText(spin->twoJ, spin->parity), *c.jpi) << what;
        EXPECT_EQ(spin->rule, c.rule) << what;
    }
}

TEST(OddNucleonLevels, KnownGroundStatesAtTheirEquilibriumShapes) {
    // The shapes of the set's equilibria (beta2, beta4, beta6 as printed) and
    // the measured ground states the levels give: Nilsson labels of the
    // deformed rare earths and actinides, spherical orbitals next to 208Pb.
    const ModelParameters params = krStarParameterSet().params;
    const struct {
        int A, Z;
        double beta2, beta4, beta6;
        NucleonKind kind;
        const char* label;
        const char* nlj;  // nullptr: not checked (a deformed level mixes l and j)
        const char* jpi;
    } cases[] = {
        {165, 67, 0.2626, 0.0103, -0.0054, Proton, "7/2[523]", nullptr, "7/2-"},
        {173, 70, 0.2692, -0.0272, -0.0098, Neutron, "5/2[512]", nullptr, "5/2-"},
        {177, 72, 0.2478, -0.0403, -0.0045, Neutron, "7/2[514]", nullptr, "7/2-"},
        {241, 95, 0.2218, 0.0601, -0.0082, Proton, "5/2[523]", nullptr, "5/2-"},
        {207, 82, -0.0001, -0.0003, -0.0001, Neutron, nullptr, "3p1/2", "1/2-"},
        {209, 82, -0.0082, 0.0028, -0.0000, Neutron, nullptr, "2g9/2", "9/2+"},
        {209, 83, -0.0107, 0.0036, -0.0001, Proton, nullptr, "1h9/2", "9/2-"},
    };
    Calculation calc;
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.A) + "," + std::to_string(c.Z);
        const OddNucleonLevels levels = oddNucleonLevels(calc, params, 3, c.A, c.Z, {c.beta2, c.beta4, c.beta6});
        const std::optional<OddNucleonState>& o = c.kind == Neutron ? levels.neutron : levels.proton;
        ASSERT_TRUE(o) << what;
        EXPECT_FALSE(c.kind == Neutron ? levels.proton : levels.neutron) << what << ": an even kind has no odd level";
        EXPECT_EQ(o->index, ((c.kind == Neutron ? c.A - c.Z : c.Z) - 1) / 2) << what;
        if (c.label) {
            EXPECT_EQ(o->asymptoticLabel(), c.label) << what;
        }
        if (c.nlj) {
            EXPECT_EQ(o->sphericalLabel(), c.nlj) << what;
        }
        const bool spherical = c.nlj != nullptr;
        const auto spin = groundStateSpin(levels, c.A, c.Z, spherical);
        ASSERT_TRUE(spin) << what;
        EXPECT_EQ(spinParityText(spin->twoJ, spin->parity), c.jpi) << what;
    }
}

TEST(OddNucleonLevels, QuasiparticleRuleAtEquilibriumShapes) {
    // The lowest-quasiparticle rule with the pairing correction's strength
    // (BCS, average gap 4.8 / n^(1/3)): in 161Yb and 255Fm it blocks the
    // level below the plain one, the measured 3/2- and 7/2+ ground states; in
    // 165Ho and 235U it keeps the plain level.
    const ModelParameters params = krStarParameterSet().params;
    const struct {
        int A, Z;
        double beta2, beta4, beta6;
        NucleonKind kind;
        int shift;  // of the level from the plain rule's
        const char* label;
    } cases[] = {
        {161, 70, 0.2094, -0.0051, -0.0014, Neutron, -1, "3/2[521]"},
        {255, 100, 0.2308, 0.0047, -0.0201, Neutron, -1, "7/2[613]"},
        {165, 67, 0.2626, 0.0103, -0.0054, Proton, 0, "7/2[523]"},
        {235, 92, 0.2016, 0.0746, 0.0033, Neutron, 0, "1/2[631]"},
    };
    OddLevelRule rule;
    rule.choice = OddLevelChoice::quasiparticle;
    Calculation calc;
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.A) + "," + std::to_string(c.Z);
        const OddNucleonLevels levels = oddNucleonLevels(calc, params, 3, c.A, c.Z, {c.beta2, c.beta4, c.beta6}, rule);
        const std::optional<OddNucleonState>& o = c.kind == Neutron ? levels.neutron : levels.proton;
        ASSERT_TRUE(o) << what;
        EXPECT_EQ(o->index, ((c.kind == Neutron ? c.A - c.Z : c.Z) - 1) / 2 + c.shift) << what;
        EXPECT_EQ(o->asymptoticLabel(), c.label) << what;
        EXPECT_GT(o->gap, 0.3) << what;
        if (c.shift == 0) {
            EXPECT_EQ(o->gain, 0.0) << what;
        } else {
            EXPECT_GT(o->gain, 0.0) << what;
        }
    }
}

}  // namespace
}  // namespace emass

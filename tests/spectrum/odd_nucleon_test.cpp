// The level of the odd nucleon on constructed spectra: two nucleons a level
// in ascending energy, the odd one in the next level up; degenerate levels
// and levels that cross between two shapes. The lowest-quasiparticle rule
// (blocked pairing) on the same kinds of spectra and on spectra where the
// pairs make a level below or above the plain one the lower blocked state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "spectrum/odd_nucleon.hpp"

namespace emass {
namespace {

LevelRecord level(float energy, int twoOmega, int parity) {
    LevelRecord r;
    r.energy = energy;
    r.twoOmega = twoOmega;
    r.parity = parity;
    return r;
}

TEST(OddNucleon, TakesTheLevelAboveThePairs) {
    const std::vector<LevelRecord> levels = {level(-30, 1, 1), level(-20, 3, -1), level(-19, 1, -1),
                                             level(-10, 5, 1), level(-9, 7, -1)};
    const struct {
        int nucleons;
        int index;  // -1: none
    } cases[] = {{1, 0}, {3, 1}, {5, 2}, {7, 3}, {9, 4}, {2, -1}, {8, -1}, {0, -1}, {11, -1}, {-1, -1}};
    for (const auto& c : cases) {
        const auto odd = oddNucleonLevel(levels.data(), static_cast<int>(levels.size()), c.nucleons);
        if (c.index < 0) {
            EXPECT_FALSE(odd) << c.nucleons;
        } else {
            ASSERT_TRUE(odd) << c.nucleons;
            EXPECT_EQ(odd->index, c.index) << c.nucleons;
            EXPECT_FALSE(odd->degenerate) << c.nucleons;
        }
    }
}

TEST(OddNucleon, DegenerateLevelsAreFlaggedAndTheFirstIsTaken) {
    // A spherical d5/2 shell solved in three Omega blocks (energies equal to
    // float rounding), then a level 0.5 keV from another of the same Omega
    // and parity, which is no ambiguity of the spin.
    const std::vector<LevelRecord> levels = {level(-40, 1, 1),          level(-12.0f, 5, 1), level(-12.0001f, 3, 1),
                                             level(-11.9999f, 1, 1),    level(-5.0f, 1, -1), level(-4.9995f, 1, -1),
                                             level(-1.0f, 9, 1)};
    const struct {
        int nucleons;
        int index;
        bool degenerate;
    } cases[] = {{1, 0, false}, {3, 1, true}, {5, 2, true}, {7, 3, true}, {9, 4, false}, {11, 5, false},
                 {13, 6, false}};
    for (const auto& c : cases) {
        const auto odd = oddNucleonLevel(levels.data(), static_cast<int>(levels.size()), c.nucleons);
        ASSERT_TRUE(odd) << c.nucleons;
        EXPECT_EQ(odd->index, c.index) << c.nucleons;
        EXPECT_EQ(odd->degenerate, c.degenerate) << c.nucleons;
    }
}

TEST(OddNucleon, FollowsTheEnergiesWhereLevelsCross) {
    // Two levels of other Omega and parity cross between two shapes: the
    // odd nucleon of 3 takes the lower at each, whatever block it came from;
    // at the crossing itself they are degenerate.
    const struct {
        float eA, eB;  // 1/2+ and 7/2-
        int twoOmega;
        bool degenerate;
    } shapes[] = {{-8.0f, -7.6f, 1, false}, {-7.6f, -8.0f, 7, false}, {-7.8f, -7.8f, 1, true}};
    for (const auto& s : shapes) {
        std::vector<LevelRecord> levels = {level(-20, 3, 1), level(s.eA, 1, 1), level(s.eB, 7, -1)};
        if (s.eB < s.eA) std::swap(levels[1], levels[2]);  // the list is sorted, as the spectrum sorts it
        const auto odd = oddNucleonLevel(levels.data(), 3, 3);
        ASSERT_TRUE(odd);
        EXPECT_EQ(levels[static_cast<std::size_t>(odd->index)].twoOmega, s.twoOmega) << s.eA << " " << s.eB;
        EXPECT_EQ(odd->degenerate, s.degenerate) << s.eA << " " << s.eB;
    }
}

// A spectrum of `count` levels 1 MeV apart from -count/2, all 1/2+ except
// where given, with the energies given replacing some.
std::vector<LevelRecord> spectrum(int count, std::vector<std::pair<int, LevelRecord>> changed = {}) {
    std::vector<LevelRecord> levels;
    for (int j = 0; j < count; ++j) levels.push_back(level(static_cast<float>(j - count / 2), 1, 1));
    for (const auto& [j, r] : changed) levels[static_cast<std::size_t>(j)] = r;
    return levels;
}

// The pairing strength of a gap near 1 MeV on a 1 MeV spacing.
constexpr double kStrength = 0.45;

TEST(OddNucleonQuasiparticle, ThePlainRuleWithoutPairing) {
    // No strength, no method, a single nucleon, an even number, too few
    // levels: the plain rule's answer (or none), whatever the spectrum.
    const std::vector<LevelRecord> levels = spectrum(40);
    const struct {
        int nucleons;
        PairingMethod method;
        double strength;
        int index;  // -1: none
    } cases[] = {{41, PairingMethod::Bcs, 0.0, 20},          {41, PairingMethod::None, kStrength, 20},
                 {41, PairingMethod::Bcs, std::nan(""), 20}, {1, PairingMethod::Bcs, kStrength, 0},
                 {40, PairingMethod::Bcs, kStrength, -1},    {81, PairingMethod::Bcs, kStrength, -1},
                 {41, PairingMethod::Bcs, 0.05, 20}};  // a gap that collapses: the sharp energies
    for (const auto& c : cases) {
        const auto odd = quasiparticleOddNucleonLevel(levels.data(), 40, c.nucleons, c.method, c.strength);
        if (c.index < 0) {
            EXPECT_FALSE(odd) << c.nucleons;
            continue;
        }
        ASSERT_TRUE(odd) << c.nucleons;
        EXPECT_EQ(odd->index, c.index) << c.nucleons << " " << c.strength;
        EXPECT_EQ(odd->gain, 0.0) << c.nucleons;
    }
}

TEST(OddNucleonQuasiparticle, ChoosesTheLowestBlockedState) {
    // 41 nucleons: 20 pairs, the plain level is 20 (at 0 MeV). On an even
    // spacing the pairs leave it the lowest; a dense group just above the
    // Fermi level draws the pairs' Fermi level down so that blocking the
    // level below (a hole) costs less, a dense group just below does the
    // opposite; with BCS and Lipkin-Nogami alike.
    const auto at = [](float e) { return level(e, 1, 1); };
    const std::vector<std::pair<int, LevelRecord>> denseAbove = {
        {21, at(0.30f)}, {22, at(0.35f)}, {23, at(0.40f)}, {24, at(0.45f)}, {25, at(0.50f)}};
    const std::vector<std::pair<int, LevelRecord>> denseBelow = {
        {19, at(-0.30f)}, {18, at(-0.35f)}, {17, at(-0.40f)}, {16, at(-0.45f)}, {15, at(-0.50f)}};
    const struct {
        const char* what;
        std::vector<std::pair<int, LevelRecord>> changed;
        int index;
    } cases[] = {{"even", {}, 20}, {"dense above", denseAbove, 19}, {"dense below", denseBelow, 21}};
    for (const PairingMethod method : {PairingMethod::Bcs, PairingMethod::LipkinNogami}) {
        for (const auto& c : cases) {
            const std::vector<LevelRecord> levels = spectrum(40, c.changed);
            const auto odd = quasiparticleOddNucleonLevel(levels.data(), 40, 41, method, kStrength);
            ASSERT_TRUE(odd) << c.what;
            EXPECT_EQ(odd->index, c.index) << c.what << " " << static_cast<int>(method);
            EXPECT_GT(odd->gap, 0.3) << c.what;
            if (c.index == 20) {
                EXPECT_EQ(odd->gain, 0.0) << c.what;
            } else {
                EXPECT_GT(odd->gain, 0.0) << c.what;
            }
        }
    }
}

TEST(OddNucleonQuasiparticle, DegenerateAndCrossingLevels) {
    // A j shell split in Omega blocks at the Fermi level: its levels tie,
    // and the plain level is kept (flagged degenerate). Two levels of other
    // Omega crossing at the Fermi level: the lower of them at either side,
    // the plain one at the crossing.
    const std::vector<LevelRecord> shell =
        spectrum(40, {{19, level(0.0f, 5, 1)}, {20, level(0.00005f, 3, 1)}, {21, level(-0.00005f, 1, 1)}});
    std::vector<LevelRecord> sorted = shell;
    std::sort(sorted.begin(), sorted.end(), [](const LevelRecord& a, const LevelRecord& b) { return a.energy < b.energy; });
    const auto odd = quasiparticleOddNucleonLevel(sorted.data(), 40, 41, PairingMethod::Bcs, kStrength);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->index, 20);
    EXPECT_TRUE(odd->degenerate);
    const struct {
        float e7, e1;  // 7/2- and 1/2+ near the Fermi level
        int twoOmega;
        bool degenerate;
    } shapes[] = {{0.0f, 1.0f, 7, false}, {1.0f, 0.0f, 1, false}, {0.5f, 0.5f, 7, true}};
    for (const auto& c : shapes) {
        std::vector<LevelRecord> levels = spectrum(40, {{20, level(c.e7, 7, -1)}, {21, level(c.e1, 1, 1)}});
        if (c.e1 < c.e7) std::swap(levels[20], levels[21]);  // sorted, as the spectrum sorts them
        const auto q = quasiparticleOddNucleonLevel(levels.data(), 40, 41, PairingMethod::Bcs, kStrength);
        ASSERT_TRUE(q) << c.e7;
        EXPECT_EQ(q->index, 20) << c.e7;
        EXPECT_EQ(levels[20].twoOmega, c.twoOmega) << c.e7;
        EXPECT_EQ(q->degenerate, c.degenerate) << c.e7;
    }
}

}  // namespace
}  // namespace emass

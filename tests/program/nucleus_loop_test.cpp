// The nuclei of a run (computed and passed over, in loop order), and the
// computation of one nucleus with a recording shape search in place of the
// real one: mass-number ranges, the starting shapes and their order, the
// choice of the lowest energy, the summary and the row.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "program/compute_nucleus.hpp"
#include "program/mass_table.hpp"
#include "program/nucleus_loop.hpp"
#include "program/parameter_sets.hpp"
#include "program/result_records.hpp"
#include "support/recording_search.hpp"

namespace {

using emass::RunSettings;
using emass::ShapeVector;
using emass::testing::fillerTable;
using emass::testing::RecordingSearch;
using emass::testing::settingsFor;

// Single-precision start values widened to double.
const double s02 = static_cast<double>(0.2f), s01 = static_cast<double>(0.1f), s015 = static_cast<double>(0.15f),
             s002 = static_cast<double>(0.02f);

// Value-initialises the whole vector, so coordinates left out of the list are zero. Comparisons
// against a recorded start therefore also check that the coordinates beyond NDIM are zero. The
// list must not be longer than ShapeVector.
ShapeVector shape(std::initializer_list<double> first) {
    ShapeVector v{};
    std::size_t i = 0;
    for (double x : first) v[i++] = x;
    return v;
}

TEST(NucleusLoop, MassNumberRangesUseTheSinglePrecisionConstants) {
    // Computed separately; with the decimal constants taken exactly, Z = 25
    // would give Amax 94, Z = 50 Amin 93 and Z = 100 Amin 223.
    const struct {
        double Z, Amin, Amax;
    } cases[] = {{6, 9, 24}, {8, 12, 32}, {20, 30, 77}, {25, 39, 93}, {50, 92, 176}, {82, 172, 282},
                 {100, 222, 341}, {120, 283, 407}};
    // The bounds are whole numbers held in doubles, so exact equality is the right check.
    for (const auto& c : cases) {
        const emass::MassNumberRange r = emass::massNumberRange(c.Z);
        EXPECT_EQ(r.Amin, c.Amin) << "Z " << c.Z;
        EXPECT_EQ(r.Amax, c.Amax) << "Z " << c.Z;
    }
}

// "A Z Mexp" of every nucleus planned.
std::vector<std::string> plannedKeys(const RunSettings& settings, const std::string& table) {
    // Runs only the planning step, on a table parsed from text, so no search is needed. The
    // default stream format drops trailing zeros, which is why the expected keys read "-4.737" and
    // "0". A nucleus without a table row shows an Mexp of 0.
    std::vector<std::string> keys;
    for (const emass::NucleusInput& n : emass::planNuclei(settings, emass::MassTable(table, "AME2003.dat")).nuclei) {
        std::ostringstream key;
        key << n.A << ' ' << n.Z << ' ' << n.Mexp;
        keys.push_back(key.str());
    }
    return keys;
}

// Keys of an unbroken range of A, both ends included, for nuclei that have no tabulated mass
// excess. The range is empty when Amin is above Amax.
std::vector<std::string> computedRange(int Z, int Amin, int Amax) {
    std::vector<std::string> keys;
    for (int A = Amin; A <= Amax; ++A) keys.push_back(std::to_string(A) + " " + std::to_string(Z) + " 0");
    return keys;
}

TEST(NucleusLoop, NucleiComputedAndPassedOver) {
    struct Case {
        const char* what;
        double Zmin, Zmax;
        // Left empty when no mass range was answered. Only a run whose Zmin equals Zmax, and whose
        // Z is computed, needs them.
        std::optional<double> Amin, Amax;
        std::string table;
        std::vector<std::string> nuclei;  // "A Z Mexp"
    };
    // For Z from 3 to 7 only 6 and 7 remain, each over its full mass number range: 9 to 24 and 10
    // to 28. Index 14 - 9 = 5 is the entry of A = 14, the one nucleus with a row in the table, so
    // its key carries the tabulated value instead of 0.
    std::vector<std::string> light = computedRange(6, 9, 24);
    light[14 - 9] = "14 6 3.0199";
    for (const std::string& r : computedRange(7, 10, 28)) light.push_back(r);

    // A negative Zmin selects the table mode, with its absolute value as the lower end. For Z = 50
    // the mass number range is 92 to 176, so the rows of A = 91 and 177 just outside it drop out,
    // as does the row of Z = 49. In the case from -6 to 9, 15 8 has N = 7 and is passed over,
    // while 16 8 and 17 9 have N = 8 and stay.
    const Case cases[] = {
        {"Z below 6 passed over, N below 8 kept outside the table mode", 3, 7, {}, {}, "14 6 3.0199\n", light},
        {"table mode keeps the tabulated nuclei of the range", -50, 50, {}, {},
         "91 50 -1\n92 50 -2\n100 50 -3\n176 50 -4\n177 50 -5\n100 49 -6\n", {"92 50 -2", "100 50 -3", "176 50 -4"}},
        {"table mode passes over Z or N below 8", -6, 9, {}, {}, "12 6 0\n14 7 2.8634\n15 8 2.855\n16 8 -4.737\n17 9 1.9517\n",
         {"16 8 -4.737", "17 9 1.9517"}},
        {"equal Zmin and Zmax take the mass range answered", 50, 50, 100, 101, "", {"100 50 0", "101 50 0"}},
        {"Amin above Amax computes nothing", 50, 50, 101, 100, "", {}},
        {"Zmin above Zmax computes nothing", 60, 59, {}, {}, "", {}},
        {"Z of 0 is passed over, no range needed", 0, 0, {}, {}, "", {}},
    };
    for (const Case& c : cases) {
        RunSettings s = settingsFor(2, c.Zmin, c.Zmax);
        s.Amin = c.Amin;
        s.Amax = c.Amax;
        // The filler rows follow the case's own rows and must add nothing to the expected nuclei.
        EXPECT_EQ(plannedKeys(s, c.table + fillerTable(20)), c.nuclei) << c.what;
    }
    // A single proton number that is computed needs its mass range.
    EXPECT_THROW(plannedKeys(settingsFor(2, 50, 50), fillerTable(20)), std::invalid_argument);
}

// One list of starts for each NDIM from 1 to 4, found at index NDIM - 1. The order matters because
// the first of equal energies is kept, so reordering the starts could change the shape reported.
TEST(NucleusLoop, StartsRunInTheirOrderForEveryNDIM) {
    const std::vector<std::vector<ShapeVector>> expected = {
        {shape({0}), shape({s02}), shape({-s015})},
        {shape({0, 0}), shape({s02, s01}), shape({s02, -s01}), shape({-s02, s01}), shape({-s02, -s01})},
        {shape({0, 0, 0}), shape({s02, s01, 0}), shape({s02, -s01, -s002}), shape({-s02, s01, 0}),
         shape({-s02, -s01, 0})},
        {shape({0, 0, 0, 0}), shape({s02, s01, s01, 0}), shape({s02, 0, -s01, -s002}), shape({s015, 0, s01, 0}),
         shape({-s02, s01, -s01, 0})},
    };
    for (int NDIM = 1; NDIM <= 4; ++NDIM) {
        RecordingSearch fake;
        const RunSettings settings = settingsFor(NDIM, 82, 82);
        emass::CollectedOutput out;
        emass::computeNucleus(settings, {208, 82, 0, 0}, fake.methods(), out);
        const std::vector<ShapeVector>& starts = expected[static_cast<std::size_t>(NDIM - 1)];
        ASSERT_EQ(fake.calls.size(), starts.size()) << "NDIM " << NDIM;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(fake.calls[i].start, starts[i]) << "NDIM " << NDIM << " start " << i;
            EXPECT_EQ(fake.calls[i].A, 208);
            EXPECT_EQ(fake.calls[i].Z, 82);
            EXPECT_EQ(fake.calls[i].NDIM, NDIM);
            // Compares addresses, not values: the search must be handed the parameters inside the
            // caller's settings and the output's own records. This is why settings and out are
            // named variables that outlive the calls.
            EXPECT_EQ(fake.calls[i].params, &settings.params);
            EXPECT_EQ(fake.calls[i].trace, &out.records());
            EXPECT_TRUE(fake.calls[i].hasMicroscopic);
        }
    }
}

// The reduced set keeps the spherical start and the two with beta4 = -0.1,
// in their order, and their lowest minimum is the nucleus's.
TEST(NucleusLoop, ReducedStartsAreTheSphericalAndNegativeBeta4Ones) {
    const std::vector<std::vector<ShapeVector>> expected = {
        {shape({0, 0}), shape({s02, -s01}), shape({-s02, -s01})},
        {shape({0, 0, 0}), shape({s02, -s01, -s002}), shape({-s02, -s01, 0})},
    };
    for (int NDIM : {2, 3}) {
        RecordingSearch fake;
        // The index k counts the searches from zero, so the second start gives the lowest energy.
        fake.energy = [](double, int k) { return k == 1 ? -1700.0 : -1600.0; };
        RunSettings settings = settingsFor(NDIM, 82, 82);
        settings.starts = emass::StartingShapeSet::SphericalAndNegativeBeta4;
        emass::CollectedOutput out;
        const emass::NucleusOutcome outcome = emass::computeNucleus(settings, {208, 82, 0, 0}, fake.methods(), out);
        const std::vector<ShapeVector>& starts = expected[static_cast<std::size_t>(NDIM - 2)];
        ASSERT_EQ(fake.calls.size(), starts.size()) << "NDIM " << NDIM;
        for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(fake.calls[i].start, starts[i]) << i;
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.result->bestEnergy, -1700.0);
        // The recording search ends search k at its start plus 0.01 * (k + 1) in the first two
        // coordinates. For k = 1 this gives -0.1 + 0.02 = -0.08 for beta4.
        EXPECT_EQ(outcome.result->bestShape[1], -s01 + 0.02) << "the second search's minimum";
    }
    // The reduced set exists only for NDIM 2 and 3; asking for it with another dimension must
    // throw rather than fall back to the full set.
    for (int NDIM : {1, 4}) {
        EXPECT_THROW(emass::startingShapes(NDIM, emass::StartingShapeSet::SphericalAndNegativeBeta4),
                     std::invalid_argument);
    }
}

TEST(NucleusLoop, KeepsTheFirstStrictlyLowestEnergyBelow100) {
    struct Case {
        std::vector<double> energies;
        int chosen;  // -1: none below 100
    };
    // The comparison starts from 100 and is strict. In the first case 5, 3 and 2.5 are taken in
    // turn, while the second 3 and the 4 are not, which leaves index 4. An energy of exactly 100
    // is never taken, but 99.999 is.
    const Case cases[] = {
        {{5, 3, 3, 4, 2.5}, 4},
        {{5, 3, 3, 4, 3}, 1},  // of equal energies the first stays
        {{99.999, 100, 100, 100, 100}, 0},
        {{100, 100, 150, 100, 100}, -1},
        {{-1e300, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        RecordingSearch fake;
        fake.energy = [&c](double, int k) { return c.energies[static_cast<std::size_t>(k)]; };
        emass::CollectedOutput out;
        const emass::NucleusOutcome outcome =
            emass::computeNucleus(settingsFor(2, 82, 82), {208, 82, -1636.438, -21.7485}, fake.methods(), out);
        // Finding no energy below 100 is not an error in a run without details; the nucleus still
        // gets a result and a row.
        ASSERT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.result);
        const emass::NucleusResult& r = *outcome.result;
        // With nothing chosen the result keeps its starting values: energy 100, a zero shape and
        // no shell correction.
        if (c.chosen < 0) {
            EXPECT_EQ(r.bestEnergy, 100.0);
            EXPECT_EQ(r.bestShape, ShapeVector{});
            EXPECT_EQ(r.bestEsh, 0.0);
        } else {
            const std::size_t k = static_cast<std::size_t>(c.chosen);
            // Rebuilds the minimum from the recorded start with the same arithmetic as the
            // recording search, so exact equality holds. For index 4 the start (-0.2, -0.1) moves
            // by 0.05 to (-0.15, -0.05). The shell correction returned is a hundredth of the
            // energy.
            ShapeVector best = fake.calls[k].start;
            best[0] += 0.01 * (c.chosen + 1);
            best[1] += 0.01 * (c.chosen + 1);
            EXPECT_EQ(r.bestEnergy, c.energies[k]);
            EXPECT_EQ(r.bestShape, best);
            EXPECT_EQ(r.bestEsh, c.energies[k] / 100.0);
        }
        // The mass excess must follow from the energy kept, also when that is still 100.
        EXPECT_EQ(r.Mth, emass::theoreticalMassExcess(r.bestEnergy, 208, 82));
        // The row holds what was chosen.
        EXPECT_EQ(out.texts().row, emass::resultRow(2, 208, 82, r.bestShape, r.bestEsh, -1636.438, r.bestEnergy,
                                                    -21.7485, r.Mth)
                                      .text);
    }
}

// Compares the console text as a whole, so the order of the lines, the spacing and the number of
// decimals are all fixed. The summary repeats the lowest search, 2.5 with shell correction 0.025,
// beside the experimental energy passed in, and ends with the two coordinates of its minimum, not
// of its start.
TEST(NucleusLoop, SummaryFollowsTheSearchLines) {
    RecordingSearch fake;
    const std::vector<double> energies = {5, 3, 3, 4, 2.5};
    fake.energy = [&energies](double, int k) { return energies[static_cast<std::size_t>(k)]; };
    emass::CollectedOutput out;
    emass::computeNucleus(settingsFor(2, 82, 82), {208, 82, -1636.438, -21.7485}, fake.methods(), out);
    EXPECT_EQ(out.texts().console,
              "       5.0000      0.0500\n       3.0000      0.0300\n       3.0000      0.0300\n"
              "       4.0000      0.0400\n       2.5000      0.0250\n"
              " ====================================================\n"
              " Eth, Eexp, ESH, BETA = \n"
              "       2.5000  -1636.4380      0.0250  -0.150  -0.050\n");
}

}  // namespace

// Ranges the model's capacity allows run; those that reach beyond it are
// refused before anything is computed, naming the answer and its limit; an
// empty range is told apart by its reason.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program/range_limits.hpp"

namespace {

using emass::rangeBeyondCapacity;

TEST(RangeLimits, RefusesWhatTheModelCannotCompute) {
    struct Case {
        double Zmin, Zmax;
        std::optional<double> Amin, Amax;
        const char* says;  // part of the refusal; empty: allowed
    };
    const std::vector<Case> cases = {
        // One proton number with its mass numbers: 2 to 542 neutrons.
        {8, 8, 16, 550, ""},
        {8, 8, 10, 16, ""},
        {8, 8, 16, 551, "Amax = 551 gives N = 543 for Z = 8, beyond the 542 neutrons the model computes: Amax can "
                        "be at most 550"},
        {8, 8, 16, 100000, "Amax = 100000 gives N = 99992"},
        {8, 8, 9, 16, "Amin = 9 gives N = 1 for Z = 8, below the 2 neutrons the model needs: Amin can be 10 or more"},
        {8, 8, 8, 8, "Amin = 8 gives N = 0"},
        {8, 8, 20, 16, ""},  // empty: nothing to refuse
        {542, 542, 544, 1084, ""},
        {543, 543, 600, 700, "Zmax = 543 is beyond the model, which computes at most 542 protons"},
        // Ranges of mass numbers from the valley of stability.
        {6, 230, std::nullopt, std::nullopt, ""},
        {6, 231, std::nullopt, std::nullopt, ""},
        {6, 232, std::nullopt, std::nullopt,
         "Zmax = 232 reaches Z = 232, whose mass numbers go up to A = 777 (N = 545), beyond the 542 neutrons the "
         "model computes: Zmax can be at most 231"},
        {1, 100000, std::nullopt, std::nullopt, "Zmax = 100000 is beyond the model"},
        // The mass-table mode computes only nuclei of the table.
        {0, 542, std::nullopt, std::nullopt, ""},
        {-1, 120, std::nullopt, std::nullopt, ""},
        {0, 543, std::nullopt, std::nullopt, "Zmax = 543 is beyond the model"},
        // Ranges that hold no proton number are not refused here.
        {9, 8, std::nullopt, std::nullopt, ""},
        {600, 599, std::nullopt, std::nullopt, ""},
        {1, 5, std::nullopt, std::nullopt, ""},
        {-700, 600, std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> why = rangeBeyondCapacity(c.Zmin, c.Zmax, c.Amin, c.Amax);
        const std::string name = std::to_string(c.Zmin) + ".." + std::to_string(c.Zmax);
        if (*c.says == '\0') {
            EXPECT_FALSE(why.has_value()) << name << ": " << why.value_or("");
        } else {
            ASSERT_TRUE(why.has_value()) << name;
            EXPECT_NE(why->find(c.says), std::string::npos) << name << ": " << *why;
        }
    }
}

TEST(RangeLimits, SaysWhyARangeHoldsNoNucleus) {
    struct Case {
        double Zmin, Zmax;
        std::optional<double> Amin, Amax;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {9, 8, std::nullopt, std::nullopt, "Zmin = 9 is above Zmax = 8"},
        {-9, 8, std::nullopt, std::nullopt, "|Zmin| = 9 is above Zmax = 8"},
        {8, 8, 18, 16, "Amin = 18 is above Amax = 16"},
        {1, 5, std::nullopt, std::nullopt, "Zmax = 5 is below 6, and proton numbers below 6 are not computed"},
        {-1, 7, std::nullopt, std::nullopt, "Zmax = 7 is below 8, and a mass-table run computes 8 or more protons"},
        {-120, 130, std::nullopt, std::nullopt,
         "the mass table holds no nucleus with Z from 120 to 130 (and 8 or more neutrons)"},
    };
    for (const Case& c : cases) {
        emass::RunSettings s;
        s.Zmin = c.Zmin;
        s.Zmax = c.Zmax;
        s.Amin = c.Amin;
        s.Amax = c.Amax;
        EXPECT_EQ(emass::emptyRangeReason(s), c.reason);
    }
}

}  // namespace

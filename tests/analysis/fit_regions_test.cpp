// A fit's deviations by region: each observation counted in the regions its
// A, Z and shape put it in, with its own residuals before and after.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "analysis/fit_regions.hpp"
#include "analysis/stats.hpp"

namespace emass::analysis {
namespace {

fit::FitObservation observed(double A, double Z, double beta2) {
    fit::FitObservation o;
    o.parts.A = A;
    o.parts.Z = Z;
    o.parts.beta2 = beta2;
    return o;
}

TEST(FitRegions, EachRegionHasTheRmsOfItsOwnNucleiBeforeAndAfter) {
    // 16O spherical, 168Er deformed and odd-odd 170Tm deformed.
    const std::vector<fit::FitObservation> obs = {observed(16, 8, 0.0), observed(168, 68, 0.3),
                                                  observed(170, 69, 0.28)};
    fit::FitResult r;
    r.residualsBefore = {1.0, -2.0, 4.0};
    r.residualsAfter = {0.5, 0.0, -1.0};
    const std::vector<RegionFitRms> table = fitRmsByRegion(r, obs);
    ASSERT_EQ(table.size(), statsRegions().size());
    std::map<std::string, RegionFitRms> by;
    for (const RegionFitRms& g : table) by[g.region] = g;
    struct Case {
        std::string region;
        std::size_t count;
        double before, after;
    };
    for (const Case& c : {Case{"all", 3, std::sqrt(21.0 / 3), std::sqrt(1.25 / 3)},
                          Case{"A < 60", 1, 1.0, 0.5},
                          Case{"A >= 150", 2, std::sqrt(10.0), std::sqrt(0.5)},
                          Case{"even-even", 2, std::sqrt(2.5), std::sqrt(0.125)},
                          Case{"odd-odd", 1, 4.0, 1.0},
                          Case{"deformed |beta2| >= 0.15", 2, std::sqrt(10.0), std::sqrt(0.5)},
                          Case{"60 <= A < 150", 0, 0.0, 0.0}}) {
        ASSERT_TRUE(by.count(c.region)) << c.region;
        EXPECT_EQ(by[c.region].count, c.count) << c.region;
        EXPECT_DOUBLE_EQ(by[c.region].before, c.before) << c.region;
        EXPECT_DOUBLE_EQ(by[c.region].after, c.after) << c.region;
    }
}

}  // namespace
}  // namespace emass::analysis

// What a fit is made of: which rows of a details file are observed, how they
// are weighed, what refuses a details file or a table, and the controls the
// choice of priors gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "fit/fit_data.hpp"
#include "fit/fit_parameters.hpp"
#include "fit/synthetic_details.hpp"
#include "program/parameter_sets.hpp"

namespace emass::fit {
namespace {

NucleusDetails nucleus(double A, double Z) {
    NucleusDetails d;
    d.A = A;
    d.Z = Z;
    return d;
}

std::string messageOf(const auto& call) {
    try {
        call();
    } catch (const ReadError& e) {
        return e.what();
    }
    return "(no ReadError)";
}

// The rows of a small chart: two light ones (Z and N below 8), one the table
// lacks, one estimated, two measured with uncertainties.
struct Chart {
    DetailsTable details;
    ReferenceEnergies reference;
    Chart() {
        details.rows = {nucleus(14, 7), nucleus(15, 8), nucleus(16, 8), nucleus(40, 20), nucleus(41, 20),
                        nucleus(208, 82)};
        reference[{14, 7}] = {-104.0, 0.001};
        reference[{15, 8}] = {-111.0, 0.001};
        reference[{16, 8}] = {-127.6, 0.0003};
        reference[{40, 20}] = {-342.0, 0.02};
        reference[{208, 82}] = {-1636.4, 0.3, true};
    }
};

TEST(FitSelection, ObservesTheMeasuredRowsOfNAndZAtLeastEight) {
    const Chart c;
    struct Case {
        Weighting weighting;
        std::vector<double> sigma;
    };
    for (const Case& k : {Case{{false, 0.0}, {1.0, 1.0, 1.0}}, Case{{true, 0.0}, {0.0003, 0.02, 0.3}},
                          Case{{true, 0.4}, {std::hypot(0.0003, 0.4), std::hypot(0.02, 0.4), 0.5}}}) {
        const FitSelection s = selectObservations(c.details, c.reference, k.weighting, "d", "t");
        EXPECT_EQ(s.light, 2u);  // 14N (Z = 7) and 15O (N = 7)
        EXPECT_EQ(s.absent, 1u);  // 41Ca
        EXPECT_EQ(s.estimated, 1u);
        ASSERT_EQ(s.observations.size(), 3u);
        const double A[] = {16, 40, 208}, Eexp[] = {-127.6, -342.0, -1636.4};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(s.observations[i].parts.A, A[i]);
            EXPECT_EQ(s.observations[i].Eexp, Eexp[i]);
            EXPECT_DOUBLE_EQ(s.observations[i].sigma, k.sigma[i]) << i;
        }
    }
}

TEST(FitSelection, RefusesWeightsWithoutUncertaintiesAndATableWithNothingToFit) {
    Chart c;
    c.reference[{40, 20}].uncertainty.reset();
    EXPECT_NO_THROW(selectObservations(c.details, c.reference, {false, 0.0}, "d", "t"));
    const std::string noUncertainty =
        messageOf([&] { selectObservations(c.details, c.reference, {true, 0.0}, "d", "t.mas"); });
    EXPECT_NE(noUncertainty.find("t.mas: gives no uncertainty of the mass of A = 40, Z = 20"), std::string::npos)
        << noUncertainty;

    c.reference.erase({16, 8});
    c.reference.erase({40, 20});
    c.reference.erase({208, 82});
    const std::string none = messageOf([&] { selectObservations(c.details, c.reference, {}, "run.txt", "t"); });
    EXPECT_NE(none.find("t: has none of the nuclei of run.txt"), std::string::npos) << none;
}

TEST(FitSelection, RefusesADetailsFileWithoutRowsOrWithARowItsSetDoesNotGive) {
    const ModelParameters kr = krParameterSet().params;
    DetailsTable t;
    t.params = kr;
    EXPECT_NE(messageOf([&] { checkDetailsRows(t, "d"); }).find("d: has no nuclei"), std::string::npos);
    t.rows = testing::syntheticNuclei(20, kr);
    EXPECT_NO_THROW(checkDetailsRows(t, "d"));
    t.rows[5].Esh *= 1.0 + 1e-7;
    const std::string damaged = messageOf([&] { checkDetailsRows(t, "d"); });
    EXPECT_NE(damaged.find("d: the row of " + nucleusName(t.rows[5].A, t.rows[5].Z) + ": its Esh"), std::string::npos)
        << damaged;
    t.rows = testing::syntheticNuclei(20, kr);
    t.params = krStarParameterSet().params;  // rows of another set
    EXPECT_NE(messageOf([&] { checkDetailsRows(t, "d"); }).find("come from another set"), std::string::npos);
}

TEST(FitSelection, ControlsCarryThePriorsScaledForTheWeights) {
    EXPECT_TRUE(fitControls(false, {}, false).priorWidths.empty());
    EXPECT_TRUE(fitControls(false, {}, true).atStart);
    for (const bool weighted : {false, true}) {
        const FitControls c = fitControls(true, {weighted, 0.0}, false);
        ASSERT_EQ(c.priorWidths.size(), static_cast<std::size_t>(kFitParameterCount));
        for (int k = 0; k < kFitParameterCount; ++k) {
            EXPECT_EQ(c.priorWidths[static_cast<std::size_t>(k)],
                      defaultParameterPriors()[static_cast<std::size_t>(k)].width);
        }
        // Deviations divided by their uncertainties are of size 1; in MeV
        // the fit finds their size without the priors (scale 0).
        EXPECT_EQ(c.priorScale, weighted ? 1.0 : 0.0);
        EXPECT_FALSE(c.atStart);
    }
}

}  // namespace
}  // namespace emass::fit

// The details row of a nucleus: the parts of the evaluation of its lowest
// search at the minimum, written just before its row of EMASS.DAT when the
// run writes details, and refused when its parts do not give the run's Eth.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "energy/total_energy.hpp"
#include "fit/details_file.hpp"
#include "program/compute_nucleus.hpp"
#include "program/nucleus_details.hpp"
#include "program/parameter_sets.hpp"
#include "support/recording_search.hpp"

namespace {

using emass::EnergyEvaluation;
using emass::testing::settingsFor;

// What a nucleus writes, in the order it writes it.
class OrderedTexts : public emass::NucleusOutput {
public:
    std::ostream& console() override { return console_; }
    void resultRow(const std::string&) override { order.push_back("row"); }
    void detailsRow(const std::string& row) override {
        order.push_back("details");
        details += row;
    }
    void surfaceText(const std::string&) override { order.push_back("surface"); }
    void overflowNote(const std::string&) override { order.push_back("notes"); }

    std::vector<std::string> order;
    std::string details;

private:
    std::ostringstream console_;
};

// A search that ends the k-th start of a nucleus at a made-up shape with
// made-up shell sums, returning the energy's own evaluation there, or, with
// `withEvaluation` false, only the energy and its shell correction.
struct PartsSearch {
    bool withEvaluation = true;
    double energyOffset = 0.0;  // added to the energy returned
    std::vector<EnergyEvaluation> evaluations;

    emass::NucleusMethods methods() {
        emass::NucleusMethods m;
        m.search = [this](emass::EnergyContext& ctx, emass::ShapeVector& shape) {
            const double k = static_cast<double>(evaluations.size());
            shape[0] = 0.05 * k - 0.1;
            shape[1] = 0.02 * k;
            const double S = std::sin(k + 1.0) * 3.0, M = std::cos(k) * 2.0;
            EnergyEvaluation e = emass::energyFromParts(*ctx.params, ctx.A, ctx.Z, shape[0], 0.0, shape[1], 0.0, S,
                                                        ctx.params->IMIRR == 1 ? M : 0.0);
            evaluations.push_back(e);
            e.energy += energyOffset;
            return emass::SearchResult{e.energy, e.Esh, withEvaluation ? e : EnergyEvaluation{}};
        };
        m.microscopic = [](emass::EventSink&) {
            return emass::MicroscopicFunction([](const emass::MicroscopicRequest&) { return 0.0; });
        };
        return m;
    }
};

TEST(NucleusDetails, TheRowHoldsTheLowestSearchsPartsAndComesBeforeTheRowOfTheTable) {
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "with the mirror sums" : "without the mirror");
        emass::RunSettings settings = settingsFor(2, 82, 82);
        settings.params = mirror ? emass::krStarParameterSet().params : emass::krParameterSet().params;
        settings.params.IMIRR = mirror ? 1 : 0;
        settings.details = true;
        PartsSearch search;
        OrderedTexts out;
        const emass::NucleusOutcome outcome = emass::computeNucleus(settings, {210, 82, 0, 0}, search.methods(), out);
        ASSERT_FALSE(outcome.error) << emass::failureTextOf(outcome.error);
        EXPECT_EQ(out.order, (std::vector<std::string>{"details", "row"}));

        std::size_t lowest = 0;
        for (std::size_t k = 1; k < search.evaluations.size(); ++k) {
            if (search.evaluations[k].energy < search.evaluations[lowest].energy) lowest = k;
        }
        const EnergyEvaluation& e = search.evaluations[lowest];
        const emass::fit::DetailsTable t =
            emass::fit::parseDetails(emass::detailsFileHeader(settings) + out.details, "details");
        ASSERT_EQ(t.rows.size(), 1u);
        const emass::fit::NucleusDetails& d = t.rows[0];
        EXPECT_EQ(d.A, 210);
        EXPECT_EQ(d.Z, 82);
        EXPECT_EQ(d.beta2, e.beta2);
        EXPECT_EQ(d.beta4, e.beta4);
        EXPECT_EQ(d.S, e.S);
        EXPECT_EQ(d.M, e.M);
        EXPECT_EQ(mirror, d.M != 0.0);
        EXPECT_EQ(d.ELD, e.ELD);
        EXPECT_EQ(d.deformation, e.stiffness);
        EXPECT_EQ(d.Esh, outcome.result->bestEsh);
        EXPECT_EQ(d.Eth, outcome.result->bestEnergy);
        EXPECT_EQ(t.params.csym, settings.params.csym);

        // Without the details the nucleus writes no details row.
        settings.details = false;
        PartsSearch plain;
        OrderedTexts without;
        emass::computeNucleus(settings, {210, 82, 0, 0}, plain.methods(), without);
        EXPECT_EQ(without.order, std::vector<std::string>{"row"});
    }
}

TEST(NucleusDetails, AnEquilibriumWhosePartsAreNotTheRunsEnergyIsRefused) {
    struct Case {
        const char* name;
        bool withEvaluation;
        double energyOffset;
        const char* message;
    };
    const Case cases[] = {
        {"a search that does not return its evaluation", false, 0.0, "is not the run's"},
        {"an energy that is not the one of its parts", true, 1e-9, "is not the run's"},
        {"no energy below 100 MeV", true, 5000.0, "found an energy below 100 MeV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emass::RunSettings settings = settingsFor(2, 82, 82);
        settings.details = true;
        PartsSearch search;
        search.withEvaluation = c.withEvaluation;
        search.energyOffset = c.energyOffset;
        OrderedTexts out;
        const emass::NucleusOutcome outcome = emass::computeNucleus(settings, {208, 82, 0, 0}, search.methods(), out);
        ASSERT_TRUE(outcome.error);
        EXPECT_NE(emass::failureTextOf(outcome.error).find(c.message), std::string::npos)
            << emass::failureTextOf(outcome.error);
        EXPECT_NE(emass::failureTextOf(outcome.error).find("A = 208, Z = 82"), std::string::npos);
        // Neither the details row nor the row of the table is written.
        EXPECT_TRUE(out.order.empty());
    }
}

}  // namespace

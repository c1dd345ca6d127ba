// The parametric uncertainties of emass derive --covariance: the covariance
// carried through derivatives of the energy taken here independently (by
// differences of energyFromParts), the correlation of neighbours kept in S2n
// and Q-alpha, and the files that do not belong together refused.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/emass_file.hpp"
#include "analysis/parametric_uncertainty.hpp"
#include "analysis_fixture.hpp"
#include "core/errors.hpp"
#include "energy/total_energy.hpp"
#include "fit/covariance_file.hpp"
#include "fit/details_file.hpp"
#include "fit/synthetic_details.hpp"
#include "program/parameter_sets.hpp"

namespace emass::analysis {
namespace {

// One consistent set of inputs: the details, the covariance and the rows of EMASS.DAT all start
// from the same parameters p. A test can then spoil one member and know that nothing else
// disagrees.
struct Files {
    ModelParameters p = krParameterSet().params;
    fit::DetailsTable details;
    fit::CovarianceFile covariance;
    std::vector<testing::FixtureRow> rows;

    Files() {
        details.setLabel = "KR";
        details.NDIM = 2;
        details.params = p;
        details.rows = fit::testing::syntheticNuclei(60, p);
        // The rows take Eth from the details, so both files describe the same run. They are marked
        // as not measured because these uncertainties concern the theory alone.
        for (const fit::NucleusDetails& d : details.rows) rows.push_back({d.A, d.Z, d.beta2, d.Eth, 0.0, false});
        // av, csym and c1 free, correlated.
        covariance.free = {0, 3, 8};
        // Values, errors and the rows and columns of the matrix all follow the order of free, and
        // differences() must return its derivatives in that order too.
        covariance.values = {p.av, p.csym, p.c1};
        covariance.errors = {0.005, 0.04, 0.005};
        // The off-diagonal terms are large enough to matter: for av and csym the correlation is
        // -1.0e-4 / (0.005 * 0.04) = -0.5.
        covariance.covariance = {{2.5e-5, -1.0e-4, 7e-6}, {-1.0e-4, 1.6e-3, -2e-5}, {7e-6, -2e-5, 2.4e-5}};
        covariance.nuclei = 2149;
        covariance.reference = "AME2003.dat";
    }
    // Writes the rows as text and reads them back at each call, so a change made to rows
    // beforehand takes effect.
    EmassFile emass() const { return readEmassFile(testing::emassDatText(rows), "EMASS.DAT"); }
    ParametricUncertainty uncertainty() const {
        return ParametricUncertainty(emass(), details, "details.txt", covariance, "fit.kr.cov");
    }
};

// dE/dp of the free parameters by central differences (the energy is linear
// in av, csym and c1, so these are exact to rounding).
std::vector<double> differences(const ModelParameters& p, const fit::NucleusDetails& d) {
    std::vector<double> g;
    for (double ModelParameters::*field : {&ModelParameters::av, &ModelParameters::csym, &ModelParameters::c1}) {
        // Shifts one parameter in a copy, with the shape, S and M of the nucleus held fixed, so
        // this is the derivative at constant shape.
        const auto energy = [&](double shift) {
            ModelParameters q = p;
            q.*field += shift;
            return energyFromParts(q, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M).energy;
        };
        const double h = 1e-3;
        g.push_back((energy(h) - energy(-h)) / (2 * h));
    }
    return g;
}

// The variance g^T C g. With only av and csym and g = {1, -1} it is 2.5e-5 + 1.6e-3 + 2 * 1.0e-4 =
// 1.825e-3, a standard deviation of about 0.043.
double quadratic(const std::vector<std::vector<double>>& C, const std::vector<double>& g) {
    double s = 0;
    for (std::size_t a = 0; a < g.size(); ++a)
        for (std::size_t b = 0; b < g.size(); ++b) s += g[a] * C[a][b] * g[b];
    return s;
}

TEST(ParametricUncertainty, CarriesTheCovarianceToMassesAndTheirDifferences) {
    const Files f;
    const ParametricUncertainty u = f.uncertainty();
    std::map<std::pair<long long, long long>, std::vector<double>> g;
    for (const fit::NucleusDetails& d : f.details.rows) {
        g[{static_cast<long long>(d.Z), static_cast<long long>(d.A - d.Z)}] = differences(f.p, d);
    }
    int s2n = 0, qalpha = 0;
    for (const auto& [zn, gs] : g) {
        const auto [Z, N] = zn;
        const double mass = std::sqrt(quadratic(f.covariance.covariance, gs));
        ASSERT_TRUE(u.mass(Z, N));
        EXPECT_NEAR(*u.mass(Z, N), mass, 1e-7 * mass) << Z << " " << N;
        // Subtracts the derivatives before the quadratic form, so what two neighbours share
        // cancels; adding their errors in quadrature would lose that. The other nucleus must be in
        // g, since at() throws otherwise.
        const auto difference = [&](std::pair<long long, long long> other) {
            std::vector<double> d = gs;
            for (std::size_t a = 0; a < d.size(); ++a) d[a] -= g.at(other)[a];
            return std::sqrt(quadratic(f.covariance.covariance, d));
        };
        if (g.count({Z, N - 2})) {
            ++s2n;
            ASSERT_TRUE(u.quantity(Quantity::S2n, Z, N));
            // The tolerance scales with the error of the mass, not of S2n, because the small
            // difference keeps the rounding of the larger derivatives it comes from.
            EXPECT_NEAR(*u.quantity(Quantity::S2n, Z, N), difference({Z, N - 2}), 1e-6 * mass);
        } else {
            EXPECT_FALSE(u.quantity(Quantity::S2n, Z, N));
        }
        if (g.count({Z - 2, N - 2})) {
            ++qalpha;
            ASSERT_TRUE(u.quantity(Quantity::Qalpha, Z, N));
            EXPECT_NEAR(*u.quantity(Quantity::Qalpha, Z, N), difference({Z - 2, N - 2}), 1e-6 * mass);
        } else {
            EXPECT_FALSE(u.quantity(Quantity::Qalpha, Z, N));
        }
    }
    // Keeps the loop from passing with hardly any pair of neighbours compared.
    EXPECT_GT(s2n, 20);
    EXPECT_GT(qalpha, 5);
    EXPECT_FALSE(u.mass(200, 300));
    EXPECT_NE(u.note().find("av,csym,c1 in fit.kr.cov (a fit to 2149 nuclei of AME2003.dat)"), std::string::npos)
        << u.note();
}

TEST(ParametricUncertainty, RefusesFilesThatDoNotBelongTogether) {
    const struct {
        const char* what;
        // Captureless lambdas convert to this plain function pointer.
        void (*spoil)(Files&);
        const char* message;
    } cases[] = {
        {"the covariance of another set",
         [](Files& f) { f.covariance.values[1] += 0.01; },
         "details.txt: was computed with csym = 29.287567774599999, the covariance fit.kr.cov is of the set with "
         "csym = 29.297567774600001"},
        {"a nucleus the details lack",
         [](Files& f) { f.details.rows.erase(f.details.rows.begin() + 3); },
         "details.txt: has no row of A = "},
        {"another run's energy",
         [](Files& f) { f.rows[5].Eth += 0.001; },
         "details.txt: gives Eth = "},
    };
    for (const auto& c : cases) {
        // Fresh inputs for each case, so one fault cannot hide behind an earlier one.
        Files f;
        c.spoil(f);
        try {
            f.uncertainty();
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // A nucleus of the details that EMASS.DAT lacks is no fault (a part of a run).
    Files f;
    f.rows.pop_back();
    EXPECT_NO_THROW(f.uncertainty());
}

}  // namespace
}  // namespace emass::analysis

// The fit of the macroscopic parameters at fixed shapes and shell sums:
// recovery of a known set, the least-squares guarantees, agreement with the
// closed-form answer of a linear parameter, and the problems it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "program/parameter_sets.hpp"
#include "fit/fit_parameters.hpp"
#include "fit/least_squares.hpp"
#include "fit/synthetic_details.hpp"

namespace emass::fit {
namespace {

using testing::Sequence;
using testing::syntheticNuclei;
using testing::withEnergy;

// Turns rows into observations: the measured energy is the row's own Eth, moved by a uniform draw
// within plus or minus `noise`, and every uncertainty is 1. Without noise the set that made the
// rows fits them exactly. The fixed default seed repeats the same data in each run.
std::vector<FitObservation> observe(const std::vector<NucleusDetails>& rows, double noise = 0.0,
                                    std::uint64_t seed = 7) {
    Sequence r(seed);
    std::vector<FitObservation> obs;
    for (const NucleusDetails& d : rows) obs.push_back({d, d.Eth + (noise > 0 ? r.uniform(-noise, noise) : 0.0), 1.0});
    return obs;
}

// Every parameter moved by a few per cent.
ModelParameters perturbed(ModelParameters p, const std::vector<int>& free, double fraction) {
    // `k` is the position in `free`, not the parameter's number. Even positions move up by the
    // fraction and odd ones down by 0.7 of it: 0.03 gives factors of 1.03 and 0.979. A fraction of
    // 0 leaves the set unchanged, and a parameter that is 0 stays 0.
    for (std::size_t k = 0; k < free.size(); ++k) {
        const double v = fitParameterValue(p, free[k]);
        setFitParameter(p, free[k], v * (1.0 + fraction * (k % 2 == 0 ? 1.0 : -0.7)));
    }
    return p;
}

TEST(FitParameters, RecoversTheSetThatMadeTheEnergies) {
    struct Case {
        const char* name;
        ModelParameters truth;
        const char* free;
        double fraction;
    };
    const std::vector<Case> cases = {
        {"KR, all nine", krParameterSet().params, "all", 0.03},
        {"KR* with mirror sums, all nine", krStarParameterSet().params, "all", 0.03},
        {"KR, stiffness only", krParameterSet().params, "g1,g2", 0.2},
        {"KR*, symmetry and shell weight", krStarParameterSet().params, "csym,kappa,c1", 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> free = parseFreeParameterList(c.free);
        const std::vector<FitObservation> obs = observe(syntheticNuclei(300, c.truth));
        const ModelParameters start = perturbed(c.truth, free, c.fraction);
        const FitResult r = fitParameters(obs, start, free);
        // Shows that the start was really wrong; without it, a fit that did nothing could pass on
        // a start too close to the truth.
        EXPECT_GT(r.rmsBefore, 0.5);
        // The energies carry no noise, so the true set has zero deviation and only rounding may
        // remain.
        EXPECT_LT(r.rmsAfter, 1e-8);
        for (int k : free) {
            const double want = fitParameterValue(c.truth, k);
            EXPECT_NEAR(fitParameterValue(r.fitted, k), want, 1e-8 * std::abs(want)) << kFitParameterNames[k];
        }
        // The fixed values and the Woods-Saxon part are those of the start.
        EXPECT_EQ(r.fitted.V0, start.V0);
        EXPECT_EQ(r.fitted.ZCOUL, start.ZCOUL);
        EXPECT_EQ(r.fitted.IMIRR, start.IMIRR);
        for (int k = 0; k < kFitParameterCount; ++k) {
            // Parameters that are not free must come back bit for bit, hence the exact comparison.
            // With "all" this branch is not entered.
            if (std::find(free.begin(), free.end(), k) == free.end()) {
                EXPECT_EQ(fitParameterValue(r.fitted, k), fitParameterValue(start, k));
            }
        }
    }
}

// Cholesky factorisation succeeds: symmetric positive definite.
bool positiveDefinite(std::vector<std::vector<double>> a) {
    const std::size_t n = a.size();
    // Factorises in place, column by column, in a copy owned by the function. Only the diagonal
    // and the lower triangle are read, so symmetry has to be checked separately. For {{1, 2}, {2,
    // 1}} the first column gives 1 and 2, and the second pivot is 1 - 2 * 2 = -3: not positive
    // definite.
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j][j];
        for (std::size_t k = 0; k < j; ++k) d -= a[j][k] * a[j][k];
        // Written as a negation so that a NaN pivot is refused too; `d <= 0.0` would let it pass.
        if (!(d > 0.0)) return false;
        a[j][j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a[i][j];
            for (std::size_t k = 0; k < j; ++k) s -= a[i][k] * a[j][k];
            a[i][j] = s / a[j][j];
        }
    }
    return true;
}

TEST(FitParameters, NeverEndsAboveItsStartAndGivesAPositiveDefiniteCovariance) {
    struct Case {
        const char* name;
        ModelParameters truth;
        const char* free;
        double startFraction;  // 0: the start is the set that made the energies
    };
    const std::vector<Case> cases = {
        {"all nine from a distant start", krParameterSet().params, "all", 0.05},
        {"all nine from the noiseless set", krStarParameterSet().params, "all", 0.0},
        {"volume and surface", krParameterSet().params, "av,as", 0.01},
        {"pairing alone", krParameterSet().params, "apair", 0.2},
        {"stiffness and shell weight", krStarParameterSet().params, "g1,g2,c1", 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> free = parseFreeParameterList(c.free);
        // Half an MeV of noise: the data are not fitted exactly.
        const std::vector<FitObservation> obs = observe(syntheticNuclei(250, c.truth), 0.5);
        const ModelParameters start = perturbed(c.truth, free, c.startFraction);
        const FitResult r = fitParameters(obs, start, free);
        // This has to hold even for the start that made the energies: with noise added, that set
        // is no longer the minimum, and the fit may only go down from it.
        EXPECT_LE(r.rmsAfter, r.rmsBefore);
        EXPECT_LE(r.chi2After, r.chi2Before);
        // Uniform noise of plus or minus 0.5 has an rms of 0.5 / sqrt(3), about 0.29. Nine
        // parameters fitted to 250 nuclei lower that only slightly, so a value under 0.2 would
        // mean the noise was not there.
        EXPECT_GT(r.rmsAfter, 0.2);
        ASSERT_EQ(r.covariance.size(), free.size());
        for (std::size_t a = 0; a < free.size(); ++a) {
            for (std::size_t b = 0; b < free.size(); ++b) {
                EXPECT_EQ(r.covariance[a][b], r.covariance[b][a]);
                // Off the diagonal, rounding may carry a correlation just past 1, hence the
                // allowance; the diagonal must be exactly 1.
                EXPECT_LE(std::abs(r.correlation[a][b]), 1.0 + 1e-12);
            }
            EXPECT_EQ(r.correlation[a][a], 1.0);
            EXPECT_EQ(r.errors[a], std::sqrt(r.covariance[a][a]));
        }
        EXPECT_TRUE(positiveDefinite(r.covariance));
        // A second fit from the first one's answer stays where it is.
        const FitResult again = fitParameters(obs, r.fitted, free);
        // The first check allows chi-square to rise by rounding only. The second also limits how
        // far the rms may fall, which would show that the first fit had stopped short of the
        // minimum.
        EXPECT_LE(again.chi2After, r.chi2After * (1.0 + 1e-12));
        EXPECT_NEAR(again.rmsAfter, r.rmsAfter, 1e-9);
    }
}

TEST(FitParameters, OneLinearParameterAgreesWithTheClosedFormAnswer) {
    // E = x * (derivative) + (the rest): the least-squares value of x is
    // sum w x_i (y_i - rest_i) / sum w x_i^2, its variance s^2 / sum w x_i^2.
    struct Case {
        const char* name;
        const char* parameter;
        bool weighted;
    };
    const std::vector<Case> cases = {
        {"av", "av", false}, {"c1", "c1", false}, {"apair weighted", "apair", true}, {"as weighted", "as", true}};
    const ModelParameters truth = krStarParameterSet().params;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int k = *fitParameterIndex(c.parameter);
        std::vector<FitObservation> obs = observe(syntheticNuclei(200, truth), 0.8, 99);
        Sequence r(5);
        if (c.weighted) {
            // Unequal uncertainties separate a weighted fit from an unweighted one; with every
            // sigma equal, both have the same minimum.
            for (FitObservation& o : obs) o.sigma = r.uniform(0.1, 2.0);
        }
        ModelParameters start = truth;
        // The start is 5 per cent off. The energy is linear in this parameter, so the minimum does
        // not depend on where the fit begins.
        setFitParameter(start, k, fitParameterValue(truth, k) * 1.05);
        double sxy = 0.0, sxx = 0.0;
        std::vector<double> x(obs.size()), rest(obs.size());
        for (std::size_t i = 0; i < obs.size(); ++i) {
            ModelParameters zero = truth;
            // With the parameter at 0 the energy is `rest`, and with it at 1 it is `rest + x`, so
            // their difference is the derivative. This holds only for parameters that enter
            // linearly, which limits the cases that can be added above.
            setFitParameter(zero, k, 0.0);
            const NucleusDetails& d = obs[i].parts;
            rest[i] = energyFromParts(zero, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M).energy;
            ModelParameters one = zero;
            setFitParameter(one, k, 1.0);
            x[i] = energyFromParts(one, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M).energy - rest[i];
            const double w = 1.0 / (obs[i].sigma * obs[i].sigma);
            sxy += w * x[i] * (obs[i].Eexp - rest[i]);
            sxx += w * x[i] * x[i];
        }
        const double best = sxy / sxx;
        double chi2 = 0.0;
        // A second pass, because the deviations need `best`, which is known only after the sums
        // are complete.
        for (std::size_t i = 0; i < obs.size(); ++i) {
            const double e = (best * x[i] + rest[i] - obs[i].Eexp) / obs[i].sigma;
            chi2 += e * e;
        }
        // The variance per degree of freedom is taken from the scatter itself: 200 observations
        // less one parameter leave 199. The weighted case is scaled in the same way, so its
        // uncertainties act as relative weights.
        const double error = std::sqrt(chi2 / static_cast<double>(obs.size() - 1) / sxx);

        const FitResult f = fitParameters(obs, start, {k});
        EXPECT_NEAR(fitParameterValue(f.fitted, k), best, 1e-10 * std::abs(best));
        ASSERT_EQ(f.errors.size(), 1u);
        EXPECT_NEAR(f.errors[0], error, 1e-8 * error);
        EXPECT_NEAR(f.chi2After, chi2, 1e-9 * chi2);
    }
}

TEST(FitParameters, AGaussianPriorAgreesWithTheClosedFormAnswer) {
    // One linear parameter x with a prior N(mu, width^2), deviations divided
    // by their uncertainties (prior scale 1): the most probable x is
    // (sum w x_i (y_i - rest_i) + mu / width^2) / (sum w x_i^2 + 1 / width^2).
    const ModelParameters truth = krStarParameterSet().params;
    const int k = *fitParameterIndex("c1");
    std::vector<FitObservation> obs = observe(syntheticNuclei(30, truth), 0.8, 7);
    Sequence r(11);
    for (FitObservation& o : obs) o.sigma = r.uniform(0.5, 2.0);
    ModelParameters start = truth;
    // This one value is both the start of the fit and the centre of the prior; the controls carry
    // widths but no centres.
    setFitParameter(start, k, 0.9);  // the prior's centre, away from the truth
    double sxy = 0.0, sxx = 0.0;
    for (const FitObservation& o : obs) {
        // The same split as for the closed form without a prior: 0 gives the rest and 1 adds the
        // derivative.
        ModelParameters zero = truth, one = truth;
        setFitParameter(zero, k, 0.0);
        setFitParameter(one, k, 1.0);
        const NucleusDetails& d = o.parts;
        const double rest = energyFromParts(zero, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M).energy;
        const double x = energyFromParts(one, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M).energy - rest;
        const double w = 1.0 / (o.sigma * o.sigma);
        sxy += w * x * (o.Eexp - rest);
        sxx += w * x * x;
    }
    for (const double width : {0.01, 0.1}) {
        SCOPED_TRACE(width);
        FitControls controls;
        // The widths are indexed by parameter number and cover all the parameters, not only the
        // free ones. The others keep a width of 0 and are not fitted here.
        controls.priorWidths.assign(kFitParameterCount, 0.0);
        controls.priorWidths[static_cast<std::size_t>(k)] = width;
        controls.priorScale = 1.0;
        const FitResult f = fitParameters(obs, start, {k}, controls);
        // The prior acts like one more observation of weight `p`. A width of 0.01 gives 10000 and
        // holds the answer near 0.9; a width of 0.1 gives 100 and leaves more to the data.
        const double p = 1.0 / (width * width);
        const double best = (sxy + 0.9 * p) / (sxx + p);
        EXPECT_TRUE(f.priors);
        EXPECT_NEAR(fitParameterValue(f.fitted, k), best, 1e-9 * std::abs(best));
        EXPECT_GT(f.conditionNumber, 0.0);
    }
    // Without a prior the data alone: farther from the centre.
    const FitResult plain = fitParameters(obs, start, {k});
    EXPECT_FALSE(plain.priors);
    EXPECT_NEAR(fitParameterValue(plain.fitted, k), sxy / sxx, 1e-9);
}

TEST(FitParameters, WarnsOfParametersThatMoveFarOrLeaveTheirRange) {
    // The result is filled in by hand and no fit is run, so each limit can be approached on its
    // own. `free` and `errors` run in parallel: every index added to one needs its entry in the
    // other.
    FitResult r;
    r.start = krParameterSet().params;
    r.fitted = r.start;
    r.free = {*fitParameterIndex("csym"), *fitParameterIndex("kappa"), *fitParameterIndex("av")};
    r.errors = {4.3, 2.93, 0.01};
    // The move is 29.2876 - 13.3 = 15.9876, and divided by the error of 4.3 it gives the 3.718
    // expected in the first warning.
    r.fitted.csym = 13.3;   // 3.7 standard errors and out of its range
    r.fitted.kappa = -3.42;  // out of its range, 1.6 standard errors
    r.fitted.av = r.start.av + 0.02;  // 2 standard errors: no warning
    r.free.push_back(*fitParameterIndex("c1"));
    r.errors.push_back(0.001);
    r.fitted.c1 = r.start.c1 + 0.05;  // 50 standard errors but a quarter of its width: no warning
    r.conditionNumber = 3.0e5;
    const std::vector<std::string> w = fitWarnings(r);
    // Four warnings in a fixed order: the move of csym, the ranges of csym and kappa, then the
    // condition number. The ASSERT protects the indexing below.
    ASSERT_EQ(w.size(), 4u) << (w.empty() ? "" : w[0]);
    // `rfind` with position 0 can match only at the beginning, so this tests how the message
    // starts and leaves its ending free.
    EXPECT_EQ(w[0].rfind("csym moved from 29.2876 to 13.3, 3.718", 0), 0u) << w[0];
    EXPECT_EQ(w[1], "csym = 13.3 +- 4.3 is outside its plausible range [22, 38]");
    EXPECT_EQ(w[2], "kappa = -3.42 +- 2.93 is outside its plausible range [0, 3]");
    EXPECT_EQ(w[3].rfind("the problem is ill-conditioned (condition number 300000)", 0), 0u) << w[3];
    r.fitted = r.start;
    r.conditionNumber = 10.0;
    EXPECT_TRUE(fitWarnings(r).empty());
}

TEST(FitParameters, GradientAgreesWithDifferencesOfTheEnergy) {
    const ModelParameters p = krStarParameterSet().params;
    const std::vector<NucleusDetails> rows = syntheticNuclei(40, p);
    // Every seventh row, 0 to 35: six nuclei stand for the forty.
    for (std::size_t i = 0; i < rows.size(); i += 7) {
        const NucleusDetails& d = rows[i];
        const std::vector<double> g = energyGradient(p, d);
        for (int k = 0; k < kFitParameterCount; ++k) {
            // The step is relative to the value, with a floor for values near 0: a parameter of
            // exactly 0 still gets a step of 1e-8, so the division below is defined.
            const double v = fitParameterValue(p, k), h = 1e-5 * std::max(std::abs(v), 1e-3);
            ModelParameters up = p, down = p;
            setFitParameter(up, k, v + h);
            setFitParameter(down, k, v - h);
            // A central difference: the second-order terms cancel, which matters for the
            // parameters that do not enter linearly.
            const double diff = (withEnergy(d, up).Eth - withEnergy(d, down).Eth) / (2 * h);
            EXPECT_NEAR(g[k], diff, 1e-6 * std::max(1.0, std::abs(diff)))
                << kFitParameterNames[k] << " at A = " << d.A << ", Z = " << d.Z;
        }
    }
}

TEST(FitParameters, RefusesProblemsTheDataCannotDecide) {
    const ModelParameters p = krParameterSet().params;
    // Spherical isobars: the volume and surface terms are proportional, the
    // stiffness does not enter at all.
    std::vector<NucleusDetails> isobars;
    // Counting in a double is exact for whole numbers, so this gives the 13 values from 40 to 52.
    for (double Z = 40; Z <= 52; ++Z) {
        NucleusDetails d;
        d.A = 100;
        d.Z = Z;
        // The shell sums run from -5 to 7, so these nuclei do differ in energy; it is only the
        // parameters named in the cases that they cannot settle.
        d.S = Z - 45.0;
        isobars.push_back(withEnergy(d, p));
    }
    // Deformed nuclei without shell sums: c1 does not enter.
    std::vector<NucleusDetails> noShells = syntheticNuclei(30, p);
    for (NucleusDetails& d : noShells) {
        d.S = 0.0;
        // The energy has to be formed again after S is cleared, or Eth would still contain the old
        // shell part.
        d = withEnergy(d, p);
    }
    struct Case {
        const char* name;
        std::vector<NucleusDetails> rows;
        const char* free;
        const char* message;
    };
    // The last two cases mark the limit: three parameters with three nuclei leave no degree of
    // freedom to estimate the scatter, so the count must exceed the number of parameters.
    const std::vector<Case> cases = {
        {"volume and surface of isobars", isobars, "av,as", "cannot tell apart av and as"},
        {"stiffness of spherical nuclei", isobars, "av,g1", "no energy of the fitted nuclei depends on g1"},
        {"shell weight without shell sums", noShells, "c1", "no energy of the fitted nuclei depends on c1"},
        {"fewer nuclei than parameters", syntheticNuclei(2, p), "av,as,ac", "needs more than 3 nuclei; it has 2"},
        {"as many nuclei as parameters", syntheticNuclei(3, p), "av,as,ac", "it has 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            fitParameters(observe(c.rows, 0.1), p, parseFreeParameterList(c.free));
            ADD_FAILURE() << "no error";
        } catch (const FitError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(FitParameters, RefusesUncertaintiesThatAreNotPositive) {
    const ModelParameters p = krParameterSet().params;
    // NaN needs its own case because every ordered comparison with it is false, so a test for
    // `sigma <= 0` would let it through.
    for (double sigma : {0.0, -1.0, std::nan("")}) {
        std::vector<FitObservation> obs = observe(syntheticNuclei(20, p));
        // One bad uncertainty among twenty is enough to refuse the whole fit.
        obs[5].sigma = sigma;
        EXPECT_THROW(fitParameters(obs, p, {0}), FitError) << sigma;
    }
}

TEST(FreeParameterList, NamesTheNineParameters) {
    // The list is returned as parameter numbers from 0 to 8, which are what `fitParameterValue`
    // and `setFitParameter` take.
    EXPECT_EQ(parseFreeParameterList("all"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(parseFreeParameterList("c1,av,kappa"), (std::vector<int>{0, 4, 8}));
    struct Bad {
        const char* list;
        const char* message;
    };
    // V0 is a field of the set but not open to the fit, names are case-sensitive, and an empty
    // string counts as one empty entry, not as a fit of nothing. These errors are
    // `std::invalid_argument`.
    for (const Bad& b : std::vector<Bad>{{"av,V0", "\"V0\" is not a parameter of the fit"},
                                          {"av,,as", "empty entry"},
                                          {"", "empty entry"},
                                          {"av,av", "named twice"},
                                          {"AV", "\"AV\" is not"}}) {
        try {
            parseFreeParameterList(b.list);
            ADD_FAILURE() << b.list;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace emass::fit

/*
 * Makes a Correction from a result table and a table of measured masses. The two are joined by (Z,
 * N), the nuclei are checked class by class, and trainCorrection fits the hyperparameters of each
 * process. With these it predicts held-out nuclei on the rim of the trained region and picks the
 * distance scale that suits them best, so the processes must be complete before the scale is
 * sought. trainFileCorrection then stamps the result with the set and table it belongs to, and
 * laterNuclei uses the same join to find nuclei outside a training set.
 */
#include "correction/correction_training.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_min.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/errors.hpp"
#include "correction/correction_file.hpp"
#include "correction/held_out.hpp"

namespace emass::correction {
namespace {

using analysis::EmassFile;
using analysis::EmassRow;
using analysis::MassExcesses;
using ZN = std::pair<long long, long long>;

void enableGslStatuses() {
    // GSL's default handler aborts; its status codes are checked here.
    static std::once_flag off;
    // The handler is global to the process, so it is switched off once, whichever thread comes
    // here first.
    std::call_once(off, [] { gsl_set_error_handler_off(); });
}

// The distance scale sd that maximises the mean log predictive density of
// held-out residuals r_i with predictive mean m_i, variance v_i and distance
// g_i: log N(r_i; m_i, v_i + w_i^2 extrapolationVariance(sd, g_i, a)), w_i
// the process's scale there, a the growth exponent. Zero when no widening
// helps.
double bestDistanceScale(const std::vector<HeldOut>& held, const std::vector<double>& g, double growth) {
    if (held.empty()) return 0.0;
    // GSL calls back through a plain function pointer and a void pointer, so the lambda below can
    // capture nothing and finds its inputs here.
    struct Data {
        const std::vector<HeldOut>* held;
        const std::vector<double>* g;
        double growth;
    } data{&held, &g, growth};
    // Negated because GSL minimises. The sum has its optimum at the same scale as the mean, the
    // number of nuclei being fixed.
    const auto minus = [](double s, void* p) {
        const Data& d = *static_cast<const Data*>(p);
        double sum = 0.0;
        for (std::size_t i = 0; i < d.held->size(); ++i) {
            const HeldOut& h = (*d.held)[i];
            sum += logDensity(h.residual, h.mean,
                              h.variance + h.scale * h.scale * extrapolationVariance(s, (*d.g)[i], d.growth));
        }
        return -sum;
    };
    double spread = 0.0;
    for (const HeldOut& h : held) spread = std::max(spread, std::sqrt(h.variance));
    // The added 1 keeps the range open when the variances are all zero. A largest standard
    // deviation of 0.5 gives top = 3 and a grid step of 3 / 80 = 0.0375.
    const double top = 4.0 * spread + 1.0;
    // A coarse grid finds the basin, Brent's method its bottom.
    constexpr int kGrid = 80;
    int best = 0;
    // The scale zero is the value to beat. As the comparison below is strict, a tie stays with the
    // smaller scale, and zero is returned when no grid point improves on it.
    double bestValue = minus(0.0, &data);
    for (int i = 1; i <= kGrid; ++i) {
        const double v = minus(top * i / kGrid, &data);
        if (v < bestValue) {
            bestValue = v;
            best = i;
        }
    }
    // At either end of the grid there is no neighbour on one side, hence no bracket for Brent's
    // method, and the grid value itself is the answer.
    if (best == 0 || best == kGrid) return top * best / kGrid;
    enableGslStatuses();
    gsl_function f;
    // The unary plus converts the lambda to the function pointer that GSL expects.
    f.function = +minus;
    f.params = &data;
    std::unique_ptr<gsl_min_fminimizer, void (*)(gsl_min_fminimizer*)> m(
        gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent), gsl_min_fminimizer_free);
    // The neighbours of the best grid point bracket the minimum: with top = 3 and best = 20 they
    // are 0.7125 and 0.7875 around 0.75.
    const double lo = top * (best - 1) / kGrid, hi = top * (best + 1) / kGrid, mid = top * best / kGrid;
    // GSL refuses a bracket whose middle value is not strictly below both ends, for instance when
    // two grid points tie. The grid point is then good enough.
    if (gsl_min_fminimizer_set(m.get(), &f, mid, lo, hi) != GSL_SUCCESS) return mid;
    for (int it = 0; it < 100; ++it) {
        // A failed step ends the search, and the estimate reached so far is returned. Otherwise it
        // ends once the bracket is narrower than 1e-6, or after 100 steps.
        if (gsl_min_fminimizer_iterate(m.get()) != GSL_SUCCESS) break;
        if (gsl_min_test_interval(gsl_min_fminimizer_x_lower(m.get()), gsl_min_fminimizer_x_upper(m.get()), 1e-6,
                                  0.0) == GSL_SUCCESS) {
            break;
        }
    }
    return gsl_min_fminimizer_x_minimum(m.get());
}

}  // namespace

std::vector<TrainingNucleus> measuredNuclei(const EmassFile& file, const MassExcesses& experiment) {
    std::map<ZN, TrainingNucleus> found;
    for (const EmassRow& r : file.rows) {
        if (!r.computed()) continue;
        const auto it = experiment.find({r.Z, r.N()});
        if (it == experiment.end()) continue;
        // emplace keeps the first row when a nucleus occurs twice in the file. The map's key order
        // gives the ascending (Z, N) that the callers are promised.
        found.emplace(ZN{r.Z, r.N()}, TrainingNucleus{r.Z, r.N(), analysis::theoryMassExcess(r), it->second});
    }
    std::vector<TrainingNucleus> out;
    for (const auto& [zn, t] : found) out.push_back(t);
    return out;
}

std::vector<TrainingNucleus> trainingNuclei(const EmassFile& file, const MassExcesses& experiment,
                                            const std::string& experimentName, Classes classes) {
    std::vector<TrainingNucleus> out = measuredNuclei(file, experiment);
    if (out.empty()) {
        throw ReadError(file.name, "no computed nucleus of it has a mass in " + experimentName +
                                       ": nothing to train on (is it the table of this chart?)");
    }
    // Checked per class because each process learns from its own nuclei alone: 9 odd-odd nuclei
    // are refused however many the other classes have. The pointers refer into out, which must not
    // change while they are used.
    std::vector<std::vector<const TrainingNucleus*>> byClass(processCount(classes));
    for (const TrainingNucleus& t : out) byClass[processOf(classes, t.Z, t.N)].push_back(&t);
    for (std::size_t k = 0; k < byClass.size(); ++k) {
        const std::string what = classes == Classes::one ? std::string("the training nuclei")
                                                         : std::string("the ") + processName(classes, k) + " training nuclei";
        const auto& v = byClass[k];
        if (v.size() < 10) {
            throw ReadError(file.name, what + " are " + std::to_string(v.size()) + " in " + experimentName +
                                           ": at least 10 are needed to learn a correction");
        }
        std::set<long long> zs, ns;
        double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
        for (const TrainingNucleus* t : v) {
            zs.insert(t->Z);
            ns.insert(t->N);
            lowest = std::min(lowest, t->residual());
            highest = std::max(highest, t->residual());
        }
        if (zs.size() < 2 || ns.size() < 2) {
            throw ReadError(file.name, what + " are all of one " + (zs.size() < 2 ? "Z" : "N") +
                                           ": a correction over (Z, N) cannot be learned from one chain");
        }
        // trainCorrection starts its search from the spread of the residuals, which would be
        // practically zero here.
        if (highest - lowest < 1e-6) {  // below a micro-MeV: the same, up to rounding
            throw ReadError(file.name, what + " all have the same residual Mexp - Mth: nothing to learn");
        }
    }
    return out;
}

Correction trainCorrection(std::vector<TrainingNucleus> nuclei, Classes classes, const std::string& source,
                           const TrainingControl& control) {
    Correction c;
    c.classes = classes;
    c.nuclei = std::move(nuclei);
    // The processes are appended in the order of k, which CorrectionModel relies on when it pairs
    // them with processOf.
    for (std::size_t k = 0; k < processCount(classes); ++k) {
        std::vector<Point> x;
        std::vector<double> y;
        for (const TrainingNucleus& t : c.nuclei) {
            if (processOf(classes, t.Z, t.N) != k) continue;
            x.push_back(pointOf(t.Z, t.N));
            y.push_back(t.residual());
        }
        double mean = 0.0, spread = 0.0;
        for (const double v : y) mean += v / static_cast<double>(y.size());
        for (const double v : y) spread += (v - mean) * (v - mean) / static_cast<double>(y.size());
        // The standard deviation of the residuals about their mean sets the starting scale of the
        // search, so that it follows the size of the misfit.
        const double sd = std::sqrt(spread);
        // Within one parity class the nearest nuclei along Z or N are two nucleons apart, so the
        // starting values built from this are 6 instead of 3.
        const double step = classes == Classes::one ? 1.0 : 2.0;
        ProcessFit fit;
        fit.name = processName(classes, k);
        try {
            SearchObserver observer;
            // Without a callback the observer stays empty. The lambda refers to fit and control,
            // both of which live until the searches are over.
            if (control.onStep) observer = [&](const SearchStep& s) { control.onStep(fit.name, s); };
            const auto started = std::chrono::steady_clock::now();
            // The amplitude and noise scaled with A (the exponents searched
            // from 0, a stationary process).
            const TrainedHyperparameters t = maximiseMarginalLikelihood(
                x, y, {sd, 3.0 * step, 3.0 * step, 0.5 * sd, 0.0, 0.0}, control.workers, observer, true);
            fit.h = t.h;
            fit.logMarginalLikelihood = t.logMarginalLikelihood;
            fit.steps = t.iterations;
            fit.factorisations = t.factorisations;
            if (classes == Classes::one) {
                // Then the noise's structure at that field: the share of the
                // noise within a parity class (from a half), with the noise
                // and its exponent. One process per class has no other class
                // to tell apart, and keeps the white noise.
                Hyperparameters from = t.h;
                from.parityShare = 0.5;
                const TrainedHyperparameters n = maximiseNoiseStructure(x, y, from, control.workers, observer);
                // The second search counts only if it raises the likelihood, so it can never
                // worsen the fit. Its steps and factorisations are added either way.
                if (n.logMarginalLikelihood > t.logMarginalLikelihood) {
                    fit.h = n.h;
                    fit.logMarginalLikelihood = n.logMarginalLikelihood;
                }
                fit.steps += n.iterations;
                fit.factorisations += n.factorisations;
            }
            fit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        } catch (const std::invalid_argument& e) {
            // Only invalid_argument is turned into a ReadError naming the source and the process.
            // Other exceptions pass through unchanged.
            throw ReadError(source, "the training nuclei (" + fit.name + ") cannot be fitted: " + e.what());
        }
        c.processes.push_back(fit);
    }
    const Split rim = rimSplit(c.nuclei);
    bool usable = !rim.test.empty();
    // Each process needs at least one nucleus left once the rim is taken out. Otherwise the
    // distance scale keeps its default of zero, and the error bars get no extrapolation term.
    for (std::size_t k = 0; k < processCount(classes) && usable; ++k) {
        usable = std::any_of(rim.train.begin(), rim.train.end(),
                             [&](const TrainingNucleus& t) { return processOf(classes, t.Z, t.N) == k; });
    }
    // Set before the scale is sought, because a scale holds only for the exponent it was chosen
    // with. While the rim is predicted, distanceScale in c is still zero, so the widening that
    // bestDistanceScale adds is not counted twice.
    c.distanceGrowth = kDistanceGrowth;
    if (usable) {
        const std::vector<HeldOut> held = predictHeldOut(rim.train, rim.test, c, control.workers);
        c.distanceScale = bestDistanceScale(held, distancesTo(rim.train, held), c.distanceGrowth);
    }
    // After the rim's scale, which is chosen with the full mean.
    c.lightMassCut = kLightMassCut;
    c.lightMeanFactor = kLightMeanFactor;
    return c;
}

Correction trainFileCorrection(const EmassFile& file, const MassExcesses& table, const std::string& tableName,
                               const std::string& tableDigest, Classes classes, bool estimates,
                               const TrainingControl& control) {
    // Problems with the choice of nuclei are reported under the file's name, failures of the fit
    // under the table's name, which is passed as the source.
    Correction c = trainCorrection(trainingNuclei(file, table, tableName, classes), classes, tableName, control);
    c.setLabel = file.setLabel;
    // checkBelongs compares this digest to refuse the correction for another set.
    c.setDigest = setDigest(file);
    c.tableName = tableName;
    c.tableDigest = tableDigest;
    // Only recorded here: the masses in table are used as they come, whatever this flag says.
    c.estimates = estimates;
    return c;
}

std::vector<TrainingNucleus> laterNuclei(const EmassFile& file, const MassExcesses& experiment,
                                         const std::vector<TrainingNucleus>& trained) {
    std::set<ZN> inTrained;
    for (const TrainingNucleus& t : trained) inTrained.insert({t.Z, t.N});
    MassExcesses rest;
    for (const auto& [zn, m] : experiment) {
        // Left out by (Z, N) alone, so a trained nucleus stays out even if this table gives it a
        // new mass. Filtering before the join keeps measuredNuclei's order and its rule for
        // repeated rows.
        if (!inTrained.count(zn)) rest.emplace(zn, m);
    }
    return measuredNuclei(file, rest);
}

}  // namespace emass::correction

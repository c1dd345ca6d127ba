/*
 * Learns, stores, applies and scores a Gaussian-process correction to the masses of a computed
 * table. Training joins the computed rows with experimental masses, fits one process per class,
 * then sets the distance scale from rim nuclei predicted by the interior. The resulting Correction
 * holds training nuclei and hyperparameters but no matrices; CorrectionModel conditions the
 * processes anew from it, for the corrected table as for held-out predictions. Training,
 * prediction and validation all rely on processOf to send a nucleus to the same process. A stored
 * correction has its digest checked before its fields are parsed.
 */
#include "correction/mass_correction.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_min.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "analysis/stats.hpp"
#include "core/errors.hpp"
#include "core/model_constants.hpp"

namespace emass::correction {
namespace {

using analysis::EmassFile;
using analysis::EmassRow;
using analysis::MassExcesses;
using analysis::OutputTable;
using ZN = std::pair<long long, long long>;

constexpr double kPi = 3.14159265358979323846;
// Indexed by the result of processOf: the first word is the parity of Z, the second that of N. The
// names are also written to and matched in stored corrections, so their order and spelling are
// part of the format.
constexpr const char* kClassNames[] = {"even-even", "even-odd", "odd-even", "odd-odd"};
// Bounds the storage of a posterior, which holds one value per training nucleus for each predicted
// point. A block can exceed this count by the partners its pairs bring in.
constexpr std::size_t kBlock = 1024;  // predicted nuclei per block

// Four for the parity classes: two parities of Z times two of N.
std::size_t processCount(Classes c) { return c == Classes::one ? 1 : 4; }

Point pointOf(long long Z, long long N) { return {static_cast<double>(Z), static_cast<double>(N)}; }

// Needs a positive variance. An exact prediction at variance 1 gives about -0.919; a larger
// variance softens the penalty on the error but lowers the peak, and this trade is what
// bestDistanceScale balances.
double logDensity(double r, double mean, double variance) {
    const double d = r - mean;
    return -0.5 * std::log(2.0 * kPi * variance) - 0.5 * d * d / variance;
}

// The distance from (Z, N) to the nearest of the points, in steps.
double nearestDistance(const std::vector<ZN>& points, long long Z, long long N) {
    // Stays infinite when there are no points, so callers need at least one for a usable distance.
    double best = std::numeric_limits<double>::infinity();
    for (const ZN& p : points) {
        const double dz = static_cast<double>(p.first - Z), dn = static_cast<double>(p.second - N);
        // Squares are compared and the root is taken once at the end: offsets (1, 2) and (3, 0)
        // give 5 and 9, hence a distance of 2.236.
        best = std::min(best, dz * dz + dn * dn);
    }
    return std::sqrt(best);
}

void enableGslStatuses() {
    // GSL's default handler aborts; its status codes are checked here.
    static std::once_flag off;
    // The handler is global to the process, so after this every GSL call in the program reports by
    // status. The once_flag lets several threads arrive here together.
    std::call_once(off, [] { gsl_set_error_handler_off(); });
}

// The distance scale sd that maximises the mean log predictive density of
// held-out residuals r_i with predictive mean m_i, variance v_i and distance
// g_i: log N(r_i; m_i, v_i + sd^2 g_i^2). Zero when no widening helps.
double bestDistanceScale(const std::vector<HeldOut>& held, const std::vector<double>& g) {
    if (held.empty()) return 0.0;
    // GSL hands its objective a single void pointer, so the lambda below captures nothing and
    // reaches both vectors through this struct. It points at the caller's vectors and is valid
    // only during this call.
    struct Data {
        const std::vector<HeldOut>* held;
        const std::vector<double>* g;
    } data{&held, &g};
    const auto minus = [](double s, void* p) {
        const Data& d = *static_cast<const Data*>(p);
        double sum = 0.0;
        for (std::size_t i = 0; i < d.held->size(); ++i) {
            const HeldOut& h = (*d.held)[i];
            // g[i] is the distance of held[i], so both vectors must have the same length and
            // order. A nucleus at distance 0 would not feel s at all.
            sum += logDensity(h.residual, h.mean, h.variance + s * s * (*d.g)[i] * (*d.g)[i]);
        }
        // Negated because GSL minimises. The sum has its minimum at the same s as the mean.
        return -sum;
    };
    double spread = 0.0;
    for (const HeldOut& h : held) spread = std::max(spread, std::sqrt(h.variance));
    // The range reaches four times the largest predictive standard deviation, and the added 1
    // keeps it open when the spread is tiny. A spread of 0.5 gives a top of 3 and grid steps of
    // 0.0375.
    const double top = 4.0 * spread + 1.0;
    // A coarse grid finds the basin, Brent's method its bottom.
    constexpr int kGrid = 80;
    int best = 0;
    double bestValue = minus(0.0, &data);
    for (int i = 1; i <= kGrid; ++i) {
        const double v = minus(top * i / kGrid, &data);
        // The strict comparison keeps the smaller scale on a tie, so a flat likelihood gives 0.
        if (v < bestValue) {
            bestValue = v;
            best = i;
        }
    }
    // Brent's method needs a point lower than both its neighbours. A best value at either end of
    // the grid has a neighbour on one side only, so the end itself, 0 or top, is the answer.
    if (best == 0 || best == kGrid) return top * best / kGrid;
    enableGslStatuses();
    gsl_function f;
    // The plus sign turns the captureless lambda into the plain function pointer that gsl_function
    // stores.
    f.function = +minus;
    f.params = &data;
    std::unique_ptr<gsl_min_fminimizer, void (*)(gsl_min_fminimizer*)> m(
        gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent), gsl_min_fminimizer_free);
    // The grid neighbours of the best point bracket the minimum: with top 3 and best 10 they are
    // 0.3375 and 0.4125 around 0.375.
    const double lo = top * (best - 1) / kGrid, hi = top * (best + 1) / kGrid, mid = top * best / kGrid;
    // GSL refuses a bracket whose middle is not strictly below both ends, as when the next grid
    // point ties with the best. The grid point is then good enough.
    if (gsl_min_fminimizer_set(m.get(), &f, mid, lo, hi) != GSL_SUCCESS) return mid;
    for (int it = 0; it < 100; ++it) {
        if (gsl_min_fminimizer_iterate(m.get()) != GSL_SUCCESS) break;
        // The tolerance is absolute, 1e-6 in the scale. Should it not be reached in 100
        // iterations, the best estimate so far is returned.
        if (gsl_min_test_interval(gsl_min_fminimizer_x_lower(m.get()), gsl_min_fminimizer_x_upper(m.get()), 1e-6,
                                  0.0) == GSL_SUCCESS) {
            break;
        }
    }
    return gsl_min_fminimizer_x_minimum(m.get());
}

// Predictions of held-out nuclei from the rest, at fixed hyperparameters;
// the variance that of the residual without the distance term.
std::vector<HeldOut> predictHeldOut(const std::vector<TrainingNucleus>& train, const std::vector<TrainingNucleus>& test,
                                    const Correction& c, Workers* workers) {
    // The copy keeps the fitted processes while its nuclei are replaced, so nothing is refitted:
    // the same hyperparameters are only conditioned on fewer data.
    Correction part = c;
    part.nuclei = train;
    // With a zero scale, predict adds no distance term. trainCorrection needs the variance in this
    // form to fit the scale, and widen adds the term afterwards, so leaving it in here would count
    // it twice.
    part.distanceScale = 0.0;
    const CorrectionModel model(part, workers);
    std::vector<ZN> at;
    for (const TrainingNucleus& t : test) at.push_back({t.Z, t.N});
    const CorrectionModel::Prediction p = model.predict(at);
    std::vector<HeldOut> out;
    for (std::size_t i = 0; i < test.size(); ++i) {
        // predict answers in the order of its input, so entry i of the prediction belongs to
        // test[i].
        out.push_back({test[i].Z, test[i].N, test[i].residual(), p.mean[i], p.variance[i]});
    }
    return out;
}

// The training nuclei on the rim of the trained region: a neighbour
// (Z +- 1, N) or (Z, N +- 1) missing.
std::vector<bool> rimOf(const std::vector<TrainingNucleus>& nuclei) {
    // The set spans all classes: neighbours one step away differ in parity, so a set per parity
    // class would put every nucleus on the rim.
    std::set<ZN> all;
    for (const TrainingNucleus& t : nuclei) all.insert({t.Z, t.N});
    std::vector<bool> rim;
    for (const TrainingNucleus& t : nuclei) {
        rim.push_back(!all.count({t.Z + 1, t.N}) || !all.count({t.Z - 1, t.N}) || !all.count({t.Z, t.N + 1}) ||
                      !all.count({t.Z, t.N - 1}));
    }
    return rim;
}

struct Split {
    std::vector<TrainingNucleus> train, test;
};

Split rimSplit(const std::vector<TrainingNucleus>& nuclei) {
    const std::vector<bool> rim = rimOf(nuclei);
    Split s;
    // Each nucleus goes to exactly one side, and both sides keep the input order.
    for (std::size_t i = 0; i < nuclei.size(); ++i) (rim[i] ? s.test : s.train).push_back(nuclei[i]);
    return s;
}

// Result i belongs to to[i]. With an empty from the distances are infinite, which trainCorrection
// avoids by checking the interior before it comes here.
std::vector<double> distancesTo(const std::vector<TrainingNucleus>& from, const std::vector<HeldOut>& to) {
    std::vector<ZN> points;
    for (const TrainingNucleus& t : from) points.push_back({t.Z, t.N});
    std::vector<double> g;
    for (const HeldOut& h : to) g.push_back(nearestDistance(points, h.Z, h.N));
    return g;
}

// Writes decimal digits, despite the name: 17 significant ones are enough for a double to be read
// back to exactly the same value, so a stored correction keeps its numbers bit for bit.
std::string hex(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

// These words are written on the classes line of a stored correction, and readCorrection accepts
// no others.
const char* classesName(Classes c) { return c == Classes::one ? "one" : "parity"; }

// The result indexes Correction::processes and kClassNames. For example Z 50, N 83 gives 2 * 0 + 1
// = 1, the even-odd process.
std::size_t processOf(Classes c, long long Z, long long N) {
    if (c == Classes::one) return 0;
    // The remainder of a negative odd number is -1 in C++; adding 2 and reducing again makes it 1,
    // so the index stays between 0 and 3.
    return static_cast<std::size_t>(2 * (((Z % 2) + 2) % 2) + (((N % 2) + 2) % 2));
}

// Gives the SHA-256 of the bytes as 64 lowercase hexadecimal digits. Stored digests are compared
// as strings, so case and length matter.
std::string textDigest(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), md, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::string out;
    // Two digits and the terminating null that snprintf writes.
    char buf[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", md[i]);
        out += buf;
    }
    return out;
}

// Covers the label and header of the set but not its rows; checkBelongs compares the masses in the
// rows separately. Changing what is hashed here would make existing corrections fail that check.
std::string setDigest(const EmassFile& file) { return textDigest(file.setLabel + "\n" + file.header); }

std::vector<TrainingNucleus> measuredNuclei(const EmassFile& file, const MassExcesses& experiment) {
    // The map sorts the result by Z and then N and keeps one entry per nucleus. emplace does not
    // replace, so the first computed row of a nucleus wins over later ones.
    std::map<ZN, TrainingNucleus> found;
    for (const EmassRow& r : file.rows) {
        if (!r.computed()) continue;
        const auto it = experiment.find({r.Z, r.N()});
        if (it == experiment.end()) continue;
        found.emplace(ZN{r.Z, r.N()}, TrainingNucleus{r.Z, r.N(), analysis::theoryMassExcess(r), it->second});
    }
    std::vector<TrainingNucleus> out;
    for (const auto& [zn, t] : found) out.push_back(t);
    return out;
}

// Refuses data that cannot support a fit before any time goes into one. The checks run class by
// class, because each class gets a process of its own and a large total can hide a small class.
std::vector<TrainingNucleus> trainingNuclei(const EmassFile& file, const MassExcesses& experiment,
                                            const std::string& experimentName, Classes classes) {
    std::vector<TrainingNucleus> out = measuredNuclei(file, experiment);
    if (out.empty()) {
        throw ReadError(file.name, "no computed nucleus of it has a mass in " + experimentName +
                                       ": nothing to train on (is it the table of this chart?)");
    }
    // The pointers refer to elements of out, which must not grow or be reordered while they are in
    // use.
    std::vector<std::vector<const TrainingNucleus*>> byClass(processCount(classes));
    for (const TrainingNucleus& t : out) byClass[processOf(classes, t.Z, t.N)].push_back(&t);
    for (std::size_t k = 0; k < byClass.size(); ++k) {
        const std::string what = classes == Classes::one ? std::string("the training nuclei")
                                                         : std::string("the ") + kClassNames[k] + " training nuclei";
        const auto& v = byClass[k];
        if (v.size() < 10) {
            throw ReadError(file.name, what + " are " + std::to_string(v.size()) + " in " + experimentName +
                                           ": at least 10 are needed to learn a correction");
        }
        std::set<long long> zs, ns;
        // Starting from the two infinities, the first residual sets both bounds.
        double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
        for (const TrainingNucleus* t : v) {
            zs.insert(t->Z);
            ns.insert(t->N);
            lowest = std::min(lowest, t->residual());
            highest = std::max(highest, t->residual());
        }
        // With a single value of Z the residuals say nothing about how they change with Z, so the
        // length in Z would be undetermined; the same holds for N.
        if (zs.size() < 2 || ns.size() < 2) {
            throw ReadError(file.name, what + " are all of one " + (zs.size() < 2 ? "Z" : "N") +
                                           ": a correction over (Z, N) cannot be learned from one chain");
        }
        // The spread of the residuals also sets the starting amplitude and noise in
        // trainCorrection, which would both be about zero here.
        if (highest - lowest < 1e-6) {  // below a micro-MeV: the same, up to rounding
            throw ReadError(file.name, what + " all have the same residual Mexp - Mth: nothing to learn");
        }
    }
    return out;
}

// Fits the processes one after another, each on its own class, and the distance scale last, since
// that step predicts with all the fitted processes. Expects nuclei that have passed the checks of
// trainingNuclei. A failed fit surfaces as a ReadError naming the source and the class.
Correction trainCorrection(std::vector<TrainingNucleus> nuclei, Classes classes, const std::string& source,
                           const TrainingControl& control) {
    Correction c;
    c.classes = classes;
    c.nuclei = std::move(nuclei);
    for (std::size_t k = 0; k < processCount(classes); ++k) {
        std::vector<Point> x;
        std::vector<double> y;
        for (const TrainingNucleus& t : c.nuclei) {
            if (processOf(classes, t.Z, t.N) != k) continue;
            x.push_back(pointOf(t.Z, t.N));
            y.push_back(t.residual());
        }
        double mean = 0.0, spread = 0.0;
        // Dividing inside the sum gives the mean directly; the next line does the same for the
        // variance, by n and not n - 1.
        for (const double v : y) mean += v / static_cast<double>(y.size());
        for (const double v : y) spread += (v - mean) * (v - mean) / static_cast<double>(y.size());
        const double sd = std::sqrt(spread);
        // Nuclei of one parity class lie two steps apart in Z and in N, so their search starts
        // from lengths of 6 steps where the single process starts from 3.
        const double step = classes == Classes::one ? 1.0 : 2.0;
        ProcessFit fit;
        fit.name = classes == Classes::one ? "all" : kClassNames[k];
        try {
            SearchObserver observer;
            // The observer refers to fit and control, both of which outlive the search. Without a
            // callback it stays empty.
            if (control.onStep) observer = [&](const SearchStep& s) { control.onStep(fit.name, s); };
            const auto started = std::chrono::steady_clock::now();
            // The start is taken from the data: the amplitude is the standard deviation of the
            // residuals and the noise half of it, so 0.6 starts the noise at 0.3. Exponents are
            // not searched and stay at their default of zero.
            const TrainedHyperparameters t = maximiseMarginalLikelihood(x, y, {sd, 3.0 * step, 3.0 * step, 0.5 * sd},
                                                                        control.workers, observer);
            fit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            fit.h = t.h;
            fit.logMarginalLikelihood = t.logMarginalLikelihood;
            fit.steps = t.iterations;
            fit.factorisations = t.factorisations;
        } catch (const std::invalid_argument& e) {
            throw ReadError(source, "the training nuclei (" + fit.name + ") cannot be fitted: " + e.what());
        }
        c.processes.push_back(fit);
    }
    const Split rim = rimSplit(c.nuclei);
    // Each process needs at least one interior nucleus of its class to be conditioned on. If a
    // class lies wholly on the rim, the scale is not fitted and keeps its initial value.
    bool usable = !rim.test.empty();
    for (std::size_t k = 0; k < processCount(classes) && usable; ++k) {
        usable = std::any_of(rim.train.begin(), rim.train.end(),
                             [&](const TrainingNucleus& t) { return processOf(classes, t.Z, t.N) == k; });
    }
    if (usable) {
        // The hyperparameters are those fitted to all nuclei; only the data behind the prediction
        // shrink to the interior. The rim then stands in for nuclei just outside the trained
        // region, where the distance term matters.
        const std::vector<HeldOut> held = predictHeldOut(rim.train, rim.test, c, control.workers);
        c.distanceScale = bestDistanceScale(held, distancesTo(rim.train, held));
    }
    return c;
}

Correction trainFileCorrection(const EmassFile& file, const MassExcesses& table, const std::string& tableName,
                               const std::string& tableDigest, Classes classes, bool estimates,
                               const TrainingControl& control) {
    // trainingNuclei runs first and throws on unusable data, so no fit starts on it. The fields
    // set below record which set and table the fit came from; setDigest is the one checkBelongs
    // compares.
    Correction c = trainCorrection(trainingNuclei(file, table, tableName, classes), classes, tableName, control);
    c.setLabel = file.setLabel;
    c.setDigest = setDigest(file);
    c.tableName = tableName;
    c.tableDigest = tableDigest;
    c.estimates = estimates;
    return c;
}

// Takes the trained nuclei out of the table before joining it with the file, so that the result
// holds only nuclei the correction has not been conditioned on. The match is by (Z, N), whatever
// the mass.
std::vector<TrainingNucleus> laterNuclei(const EmassFile& file, const MassExcesses& experiment,
                                         const std::vector<TrainingNucleus>& trained) {
    std::set<ZN> inTrained;
    for (const TrainingNucleus& t : trained) inTrained.insert({t.Z, t.N});
    MassExcesses rest;
    for (const auto& [zn, m] : experiment) {
        if (!inTrained.count(zn)) rest.emplace(zn, m);
    }
    return measuredNuclei(file, rest);
}

// Keeps a pointer to c, so the correction must outlive the model and stay unchanged. The processes
// are conditioned here once, and each later call of predict reuses them.
CorrectionModel::CorrectionModel(const Correction& c, Workers* workers) : c_(&c), workers_(workers) {
    if (c.processes.size() != processCount(c.classes)) {
        throw std::invalid_argument("a correction needs one process per class");
    }
    // Process k gets the nuclei for which processOf returns k and the hyperparameters at the same
    // index, so the order of c.processes is part of its meaning.
    for (std::size_t k = 0; k < c.processes.size(); ++k) {
        std::vector<Point> x;
        std::vector<double> y;
        for (const TrainingNucleus& t : c.nuclei) {
            if (processOf(c.classes, t.Z, t.N) != k) continue;
            x.push_back(pointOf(t.Z, t.N));
            y.push_back(t.residual());
        }
        processes_.emplace_back(std::move(x), std::move(y), c.processes[k].h, workers_);
    }
    // Lets predict recognise a training nucleus without scanning all of them.
    for (const TrainingNucleus& t : c.nuclei) trained_[{t.Z, t.N}] = 1;
}

// Works through the nuclei in blocks and returns results in the caller's order. The pairs are
// index pairs into nuclei, and pairCovariance[p] belongs to pairs[p]. The variances include the
// noise and the distance term.
CorrectionModel::Prediction CorrectionModel::predict(const std::vector<ZN>& nuclei,
                                                     const std::vector<std::pair<std::size_t, std::size_t>>& pairs) const {
    const std::size_t m = nuclei.size();
    Prediction out;
    out.mean.assign(m, 0.0);
    out.variance.assign(m, 0.0);
    out.distance.assign(m, 0.0);
    // Zero is already the result for two nuclei of different processes, which the pair loop skips.
    out.pairCovariance.assign(pairs.size(), 0.0);
    std::vector<ZN> trainedPoints;
    for (const TrainingNucleus& t : c_->nuclei) trainedPoints.push_back({t.Z, t.N});
    // Each strip writes its own range of out.distance and only reads the rest, so the threads need
    // no lock.
    forEach(workers_, stripCount(m), [&](std::size_t s) {
        for (std::size_t i = s * kStrip; i < std::min(m, (s + 1) * kStrip); ++i) {
            out.distance[i] =
                trained_.count(nuclei[i]) ? 0.0 : nearestDistance(trainedPoints, nuclei[i].first, nuclei[i].second);
        }
    });
    const double s2 = c_->distanceScale * c_->distanceScale;
    // The pairs by the block of their first nucleus.
    std::vector<std::size_t> order(pairs.size());
    // Sorting indices instead of the pairs themselves lets each covariance be written back at its
    // original place.
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pairs[a].first / kBlock < pairs[b].first / kBlock; });
    // Runs through the sorted pairs once over all blocks and is never reset, which works because
    // the sort puts the pairs of block 0 (first nucleus 0 to 1023) before those of block 1.
    std::size_t nextPair = 0;
    std::vector<Posterior> post(processes_.size());  // reused from block to block
    // Entries of earlier blocks are left in place, so only the slots of the current members may be
    // read.
    std::vector<std::pair<std::size_t, std::size_t>> slot(m);  // nucleus -> (process, index), this block's
    std::vector<std::vector<Point>> at(processes_.size());
    for (std::size_t begin = 0; begin < m; begin += kBlock) {
        const std::size_t end = std::min(m, begin + kBlock);
        // The nuclei this block needs: its own and the partners of its pairs.
        std::vector<std::size_t> members;
        for (std::size_t i = begin; i < end; ++i) members.push_back(i);
        const std::size_t firstPair = nextPair;
        // Pairs of earlier blocks are already consumed, so comparing with the end of this block is
        // enough.
        while (nextPair < order.size() && pairs[order[nextPair]].first < end) {
            members.push_back(pairs[order[nextPair]].second);
            ++nextPair;
        }
        // A partner may lie in the block itself or serve several pairs. Removing duplicates means
        // each nucleus is solved for once and has a single slot.
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        // Per process: its members, the posterior at them, and where each sits.
        for (auto& a : at) a.clear();
        for (const std::size_t i : members) {
            const std::size_t k = processOf(c_->classes, nuclei[i].first, nuclei[i].second);
            // The index is taken before the point is appended, so it is the position the point is
            // about to get, and the column it will have in the posterior.
            slot[i] = {k, at[k].size()};
            at[k].push_back(pointOf(nuclei[i].first, nuclei[i].second));
        }
        // From here on at[k] and post[k] must stay in step, since the slots index both.
        for (std::size_t k = 0; k < processes_.size(); ++k) processes_[k].predict(at[k], post[k]);
        // Only the block's own nuclei are written. A partner from another block gets its mean and
        // variance when its own block comes.
        for (std::size_t i = begin; i < end; ++i) {
            const auto [k, j] = slot[i];
            const double noise = c_->processes[k].h.noise;
            out.mean[i] = post[k].mean[j];
            // The distance term grows with the square of the distance: a scale of 0.2 at 3 steps
            // adds 0.04 * 9 = 0.36 to the variance. At a training nucleus it adds nothing.
            out.variance[i] = post[k].variance[j] + noise * noise + s2 * out.distance[i] * out.distance[i];
        }
        // Each pair's covariance on its own (a product of two columns).
        forEach(workers_, stripCount(nextPair - firstPair), [&](std::size_t s) {
            for (std::size_t q = firstPair + s * kStrip; q < std::min(nextPair, firstPair + (s + 1) * kStrip); ++q) {
                const auto [a, b] = pairs[order[q]];
                const auto [ka, ja] = slot[a];
                const auto [kb, jb] = slot[b];
                if (a == b) {
                    // a lies in this block, so its variance has been set by the loop above, which
                    // therefore has to run first.
                    out.pairCovariance[order[q]] = out.variance[a];
                    continue;
                }
                // Separate processes share no data and no kernel, so the zero stays. Past this
                // line both columns belong to the same posterior, as covariance requires.
                if (ka != kb) continue;  // independent processes
                const Hyperparameters& h = c_->processes[ka].h;
                // The distance terms of two nuclei are correlated like the field. For neighbours
                // with rho near 1 and equal distances they nearly cancel in a difference, so a
                // separation energy is not widened as much as the masses are.
                const double rho = kernel(h, at[ka][ja], at[kb][jb]) / (h.amplitude * h.amplitude);
                out.pairCovariance[order[q]] =
                    post[ka].covariance(ja, jb) + s2 * out.distance[a] * out.distance[b] * rho;
            }
        });
    }
    return out;
}

// Collects the nuclei and the pairs that the derived quantities need, predicts them in a single
// call and then lays out the rows. Columns, decimals and row values are three parallel lists, so a
// new column has to be added to each at the same place.
OutputTable correctedTable(const EmassFile& file, const Correction& c, const MassExcesses& experiment,
                           const std::string& experimentSource, Workers* workers) {
    using analysis::kQuantities;
    using analysis::Quantity;
    OutputTable t;
    t.notes = {
        "emass correct: masses corrected by a Gaussian process of the residuals Mexp - Mth over (Z, N), MeV",
        file.name + ": set " + file.setLabel + ", NDIM " + std::to_string(file.NDIM),
        "trained on " + std::to_string(c.nuclei.size()) + " nuclei of " + c.tableName +
            (c.estimates ? " (estimates included)" : " (measured masses only)") + ", " + classesName(c.classes) +
            " process(es)",
        std::string("M_th = ") + kTheoryMassFormula +
            "; M_correction = the predicted Mexp - M_th; M_corrected = M_th + "
            "M_correction; M_corrected_err = one standard deviation of the true mass about M_corrected (field, noise "
        "and the distance term)",
        "distance: to the nearest training nucleus, sqrt(dZ^2 + dN^2); trained: 1 for a training nucleus",
        "_corrected quantities from the corrected masses, their _err from the joint covariance of the two nuclei",
        "experiment (_exp): " + experimentSource,
    };
    for (Quantity q : kQuantities) t.notes.push_back(analysis::quantityFormula(q));
    t.columns = {"A", "Z", "N", "Beta2", "trained", "distance", "M_th", "M_exp", "M_correction", "M_corrected",
                 "M_corrected_err"};
    t.decimals = {0, 0, 0, 4, 0, 4, 6, 6, 6, 6, 6};
    for (Quantity q : kQuantities) {
        // The four sides are in the order in which the row loop appends its values.
        for (const char* side : {"_th", "_exp", "_corrected", "_corrected_err"}) {
            t.columns.push_back(std::string(analysis::quantityName(q)) + side);
            t.decimals.push_back(6);
        }
    }
    // The computed nuclei, each once, in the file's order.
    std::vector<const EmassRow*> rows;
    // Position of each nucleus in nuclei and in rows, which grow together. It also drops repeated
    // rows, the first computed one being kept.
    std::map<ZN, std::size_t> index;
    std::vector<ZN> nuclei;
    for (const EmassRow& r : file.rows) {
        if (!r.computed() || index.count({r.Z, r.N()})) continue;
        index[{r.Z, r.N()}] = nuclei.size();
        nuclei.push_back({r.Z, r.N()});
        rows.push_back(&r);
    }
    // The partner of every quantity: (Z, N) minus this offset.
    const auto partner = [](Quantity q) -> ZN {
        // For Z 50, N 82, S2n looks up (50, 80) and QbetaMinus (51, 81): subtracting the negative
        // offset raises Z by one.
        switch (q) {
        case Quantity::S1n: return {0, 1};
        case Quantity::S2n: return {0, 2};
        case Quantity::S1p: return {1, 0};
        case Quantity::S2p: return {2, 0};
        case Quantity::Qalpha: return {2, 2};
        case Quantity::QbetaMinus: return {-1, 1};
        case Quantity::QEC: return {1, -1};
        }
        return {0, 0};
    };
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> pairIndex;
    for (std::size_t i = 0; i < nuclei.size(); ++i) {
        for (Quantity q : kQuantities) {
            const ZN off = partner(q);
            const auto it = index.find({nuclei[i].first - off.first, nuclei[i].second - off.second});
            // Without a computed partner there is no pair, and the error of that quantity stays
            // empty in the table.
            if (it == index.end()) continue;
            // The offsets of the quantities all differ, so a nucleus and partner are entered once
            // and the key cannot collide.
            pairIndex[{i, it->second}] = pairs.size();
            pairs.push_back({i, it->second});
        }
    }
    const CorrectionModel model(c, workers);
    const CorrectionModel::Prediction p = model.predict(nuclei, pairs);
    // These have the type of the experimental table, so that derivedQuantity can be applied to all
    // three alike.
    MassExcesses theory, corrected;
    for (std::size_t i = 0; i < nuclei.size(); ++i) {
        const double mth = analysis::theoryMassExcess(*rows[i]);
        theory[nuclei[i]] = mth;
        corrected[nuclei[i]] = mth + p.mean[i];
    }
    const auto find = [](const MassExcesses& m, const ZN& zn) -> std::optional<double> {
        const auto it = m.find(zn);
        if (it == m.end()) return std::nullopt;
        return it->second;
    };
    for (std::size_t i = 0; i < nuclei.size(); ++i) {
        const EmassRow& r = *rows[i];
        const auto [Z, N] = nuclei[i];
        // The trained column tests for exactly 0.0, which is reliable here: predict assigns that
        // value to training nuclei, and other nuclei lie at least one whole step away.
        std::vector<std::optional<double>> row = {
            static_cast<double>(r.A), static_cast<double>(Z), static_cast<double>(N), r.beta[0],
            p.distance[i] == 0.0 ? 1.0 : 0.0, p.distance[i], theory[nuclei[i]], find(experiment, nuclei[i]),
            p.mean[i], corrected[nuclei[i]], std::sqrt(p.variance[i])};
        for (Quantity q : kQuantities) {
            const ZN off = partner(q);
            std::optional<double> err;
            if (const auto jt = index.find({Z - off.first, N - off.second}); jt != index.end()) {
                const std::size_t pair = pairIndex.at({i, jt->second});
                // The variance of a difference is the sum of the variances less twice the
                // covariance: 0.25 + 0.25 - 2 * 0.2 = 0.1 gives an error of 0.316. The lower bound
                // of zero keeps rounding from putting a negative number under the root.
                err = std::sqrt(std::max(0.0, p.variance[i] + p.variance[jt->second] - 2.0 * p.pairCovariance[pair]));
            }
            row.insert(row.end(), {analysis::derivedQuantity(q, theory, Z, N),
                                   analysis::derivedQuantity(q, experiment, Z, N),
                                   analysis::derivedQuantity(q, corrected, Z, N), err});
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// The order of the lines is the format, since readCorrection expects them in the same sequence. A
// change here needs the matching change there, and alters the digest.
std::string correctionText(const Correction& c) {
    std::ostringstream s;
    s << "emass correction 1\n"
      << "set " << c.setLabel << '\n'
      << "set-digest " << c.setDigest << '\n'
      << "table " << c.tableName << '\n'
      << "table-digest " << c.tableDigest << '\n'
      << "estimates " << (c.estimates ? 1 : 0) << '\n'
      << "classes " << classesName(c.classes) << '\n'
      << "distance-scale " << hex(c.distanceScale) << '\n';
    for (const ProcessFit& p : c.processes) {
        s << "process " << p.name << ' ' << hex(p.h.amplitude) << ' ' << hex(p.h.lengthZ) << ' ' << hex(p.h.lengthN)
          << ' ' << hex(p.h.noise) << ' ' << hex(p.logMarginalLikelihood) << '\n';
    }
    // The words in parentheses are for a human reader; readCorrection takes only the count.
    s << "nuclei " << c.nuclei.size() << " (Z N Mth Mexp)\n";
    for (const TrainingNucleus& t : c.nuclei) s << t.Z << ' ' << t.N << ' ' << hex(t.Mth) << ' ' << hex(t.Mexp) << '\n';
    // The digest covers every byte before its own line, the last newline included.
    const std::string body = s.str();
    return body + "digest " + textDigest(body) + '\n';
}

// Splits the text into lines, checks the digest, then walks the fields in the order correctionText
// writes them. Every failure is a ReadError with the name and the line number counted from 1.
Correction readCorrection(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    {
        std::size_t start = 0;
        // A final newline adds no empty line, and a last line without one is still kept.
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    std::size_t at = 0;
    // Reads at by reference when it is called, so at must stand on the offending line before a
    // failure is raised.
    const auto fail = [&](const std::string& why) -> ReadError {
        return ReadError(name + ":" + std::to_string(at + 1), why);
    };
    // Returns the text after the key without moving on, so that a complaint about the value still
    // names its line; the caller advances at. A key with nothing after it is refused too.
    const auto next = [&](const std::string& key) -> std::string {
        if (at >= lines.size()) throw fail("the file ends before \"" + key + "\": not a whole correction file");
        const std::string& line = lines[at];
        if (line.rfind(key + " ", 0) != 0 || line.size() == key.size() + 1) {
            throw fail("expected \"" + key + " ...\", found \"" + line.substr(0, 60) + "\"");
        }
        return line.substr(key.size() + 1);
    };
    const auto number = [&](std::istringstream& in, const char* what) {
        std::string word;
        in >> word;
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        // The whole word has to be a number: in 1.5x the parse stops at the x and fails. strtod
        // also accepts infinities and NaN, which isfinite turns away. The word is empty when the
        // line has run out.
        if (word.empty() || *end != '\0' || !std::isfinite(v)) {
            throw fail(std::string("the ") + what + " is not a number: \"" + word + "\"");
        }
        return v;
    };
    // Tested before the digest, so that some other kind of file is not reported as a damaged
    // correction.
    if (lines.empty() || lines[0] != "emass correction 1") {
        throw ReadError(name + ":1", "not a correction file of emass correct (no line \"emass correction 1\")");
    }
    // The digest first: a damaged file is named as such before its fields.
    std::size_t last = lines.size();
    while (last > 0 && lines[last - 1].empty()) --last;
    if (last < 2 || lines[last - 1].rfind("digest ", 0) != 0) {
        at = last ? last - 1 : 0;
        throw fail("the last line is not the digest: the file is cut short or damaged");
    }
    std::size_t bodyEnd = 0;
    // Recovers the length of the body in bytes by giving each line before the digest its newline
    // back: lines of 2 and 3 characters make 3 + 4 = 7.
    for (std::size_t i = 0; i + 1 < last; ++i) bodyEnd += lines[i].size() + 1;
    if (textDigest(text.substr(0, bodyEnd)) != lines[last - 1].substr(7)) {
        at = last - 1;
        throw fail("the digest does not match the contents: the file is damaged or was edited");
    }
    Correction c;
    at = 1;
    c.setLabel = next("set");
    ++at;
    c.setDigest = next("set-digest");
    ++at;
    c.tableName = next("table");
    ++at;
    c.tableDigest = next("table-digest");
    ++at;
    const std::string est = next("estimates");
    if (est != "0" && est != "1") throw fail("estimates is 0 or 1, not \"" + est + "\"");
    c.estimates = est == "1";
    ++at;
    const std::string cls = next("classes");
    if (cls == "one") c.classes = Classes::one;
    else if (cls == "parity") c.classes = Classes::parity;
    else throw fail("classes is one or parity, not \"" + cls + "\"");
    ++at;
    {
        std::istringstream in(next("distance-scale"));
        c.distanceScale = number(in, "distance scale");
        // Zero is valid: training gives it when no widening helps. predict squares the scale, so a
        // negative one would otherwise pass unnoticed.
        if (c.distanceScale < 0.0) throw fail("the distance scale is negative");
    }
    ++at;
    for (std::size_t k = 0; k < processCount(c.classes); ++k, ++at) {
        std::istringstream in(next("process"));
        ProcessFit p;
        in >> p.name;
        // Processes are later picked by position, so each must stand at the index of its class; a
        // swapped pair of lines is refused here.
        const std::string expected = c.classes == Classes::one ? "all" : kClassNames[k];
        if (p.name != expected) throw fail("expected the process " + expected + ", found \"" + p.name + "\"");
        p.h.amplitude = number(in, "amplitude");
        p.h.lengthZ = number(in, "length in Z");
        p.h.lengthN = number(in, "length in N");
        p.h.noise = number(in, "noise");
        p.logMarginalLikelihood = number(in, "log marginal likelihood");
        // The log marginal likelihood is left out because it may have either sign.
        for (const double v : {p.h.amplitude, p.h.lengthZ, p.h.lengthN, p.h.noise}) {
            if (!(v > 0.0)) throw fail("a hyperparameter of the process " + p.name + " is not positive");
        }
        c.processes.push_back(p);
    }
    std::size_t count = 0;
    {
        std::istringstream in(next("nuclei"));
        const double n = number(in, "count of nuclei");
        // The bounds are tested while the value is still a double, since converting one outside
        // the range of size_t is undefined.
        if (n < 1 || n != std::floor(n) || n > 1e6) throw fail("the count of nuclei is not a positive whole number");
        count = static_cast<std::size_t>(n);
    }
    ++at;
    // at now stands on the first nucleus, and after count lines only the digest may follow: with
    // at 12 and 100 nuclei, last must be 113. This also keeps the loop below within the lines.
    if (at + count + 1 != last) {
        // The condition avoids an unsigned subtraction below zero when the digest follows directly
        // or too early.
        throw fail("the file holds " + std::to_string(last >= at + 1 ? last - at - 1 : 0) + " nuclei, not the " +
                   std::to_string(count) + " it announces");
    }
    std::set<ZN> seen;
    for (std::size_t i = 0; i < count; ++i, ++at) {
        std::istringstream in(lines[at]);
        TrainingNucleus t;
        // Read as doubles and tested for being whole, so that 50.5 is refused and not cut to 50.
        const double z = number(in, "Z"), n = number(in, "N");
        t.Mth = number(in, "Mth");
        t.Mexp = number(in, "Mexp");
        std::string rest;
        if (in >> rest) throw fail("more than four values on a line of a nucleus");
        if (z != std::floor(z) || n != std::floor(n) || z < 0 || n < 0) throw fail("Z and N are whole numbers");
        t.Z = static_cast<long long>(z);
        t.N = static_cast<long long>(n);
        // A nucleus listed twice would enter its process as two observations and weigh double.
        if (!seen.insert({t.Z, t.N}).second) throw fail("the nucleus Z " + std::to_string(t.Z) + " N " +
                                                        std::to_string(t.N) + " stands twice");
        c.nuclei.push_back(t);
    }
    return c;
}

// Compares first the digest of the set's label and header, then the computed masses themselves,
// because a recalculation can change the masses and leave the header as it was.
void checkBelongs(const Correction& c, const std::string& correctionName, const EmassFile& file) {
    if (c.setDigest != setDigest(file)) {
        throw ReadError(correctionName, "was trained on the set " + c.setLabel + " of another run, not on the set " +
                                            file.setLabel + " of " + file.name +
                                            " (the set's header differs): refused");
    }
    std::map<ZN, double> mth;
    for (const EmassRow& r : file.rows) {
        if (r.computed()) mth.emplace(ZN{r.Z, r.N()}, analysis::theoryMassExcess(r));
    }
    for (const TrainingNucleus& t : c.nuclei) {
        const auto it = mth.find({t.Z, t.N});
        // A training nucleus the file does not have is passed over. The tolerance is relative with
        // a floor: an Mth of -80 allows a difference of 8.1e-8, and an Mth near 0 still allows
        // 1e-9.
        if (it != mth.end() && std::fabs(it->second - t.Mth) > 1e-9 * (1.0 + std::fabs(t.Mth))) {
            throw ReadError(correctionName, "its nucleus Z " + std::to_string(t.Z) + " N " + std::to_string(t.N) +
                                                " was trained with Mth " + hex(t.Mth) + " but " + file.name +
                                                " has " + hex(it->second) + ": not the same calculation, refused");
        }
    }
}

// An empty list returns a score with count 0 and the other fields untouched, which avoids dividing
// by zero. The variances must already include all terms, the distance term among them.
Score score(const std::vector<HeldOut>& h) {
    Score s;
    s.count = h.size();
    if (h.empty()) return s;
    double before = 0.0, after = 0.0, in1 = 0.0, in2 = 0.0, lpd = 0.0;
    for (const HeldOut& x : h) {
        const double d = x.residual - x.mean, sd = std::sqrt(x.variance);
        // The raw residual is the error without any correction, so rmsBefore and rms compare the
        // same nuclei before and after it.
        before += x.residual * x.residual;
        after += d * d;
        // If the errors are normal and the variances right, about 0.68 of the nuclei fall within
        // one standard deviation and 0.95 within two. Smaller shares mean that the predicted
        // errors are too narrow.
        in1 += std::fabs(d) <= sd ? 1.0 : 0.0;
        in2 += std::fabs(d) <= 2.0 * sd ? 1.0 : 0.0;
        lpd += logDensity(x.residual, x.mean, x.variance);
    }
    const double n = static_cast<double>(h.size());
    s.rmsBefore = std::sqrt(before / n);
    s.rms = std::sqrt(after / n);
    s.within1 = in1 / n;
    s.within2 = in2 / n;
    s.meanLogDensity = lpd / n;
    return s;
}

namespace {

ValidationSection sectionOf(const std::string& name, const std::vector<HeldOut>& held,
                            const std::map<ZN, const EmassRow*>& rows) {
    ValidationSection s{name, {}};
    for (const analysis::Region& region : analysis::statsRegions()) {
        std::vector<HeldOut> in;
        for (const HeldOut& h : held) {
            // A region is decided from the file's row, so a held-out nucleus without a row counts
            // in no region. Each region is tested on its own.
            const auto it = rows.find({h.Z, h.N});
            if (it != rows.end() && region.contains(*it->second)) in.push_back(h);
        }
        s.regions.push_back({region.name, score(in)});
    }
    return s;
}

// Adds the distance term of `c` to held-out predictions made without it.
void widen(std::vector<HeldOut>& held, const std::vector<TrainingNucleus>& from, const Correction& c) {
    // from must be the nuclei the predictions were conditioned on, and this may be applied only
    // once to each list.
    const std::vector<double> g = distancesTo(from, held);
    for (std::size_t i = 0; i < held.size(); ++i) held[i].variance += c.distanceScale * c.distanceScale * g[i] * g[i];
}

}  // namespace

// Scores the correction on nuclei it is made to predict without having seen their masses. The
// hyperparameters and the distance scale stay as trained in every section; only the data the
// processes are conditioned on change.
Validation validateCorrection(const EmassFile& file, const Correction& trained,
                              const std::vector<TrainingNucleus>* later, Workers* workers) {
    Validation v;
    v.trained = trained;
    // Refers to the copy inside the result, not to the argument.
    const Correction& c = v.trained;
    const Classes classes = c.classes;
    std::map<ZN, const EmassRow*> rows;
    // Points into file.rows, and keeps the first row of a nucleus that has several.
    for (const EmassRow& r : file.rows) rows.emplace(ZN{r.Z, r.N()}, &r);

    // Leave-one-out, per process, in closed form; the left-out nucleus is
    // one step (or its distance) from the others.
    std::vector<HeldOut> loo;
    {
        // Indices into c.nuclei, since the leave-one-out results come back in the order in which a
        // process was given its points.
        std::vector<std::vector<std::size_t>> members(c.processes.size());
        for (std::size_t i = 0; i < c.nuclei.size(); ++i) {
            members[processOf(classes, c.nuclei[i].Z, c.nuclei[i].N)].push_back(i);
        }
        std::vector<ZN> all;
        for (const TrainingNucleus& t : c.nuclei) all.push_back({t.Z, t.N});
        for (std::size_t k = 0; k < c.processes.size(); ++k) {
            std::vector<Point> x;
            std::vector<double> y;
            for (const std::size_t i : members[k]) {
                x.push_back(pointOf(c.nuclei[i].Z, c.nuclei[i].N));
                y.push_back(c.nuclei[i].residual());
            }
            // The closed form needs the process conditioned once on all its nuclei, where leaving
            // out each in turn would take one factorisation per nucleus.
            const GaussianProcess gp(x, y, c.processes[k].h, workers);
            const GaussianProcess::LeaveOneOut l = gp.leaveOneOut();
            for (std::size_t j = 0; j < members[k].size(); ++j) {
                const TrainingNucleus& t = c.nuclei[members[k][j]];
                std::vector<ZN> others;
                double g = std::numeric_limits<double>::infinity();
                // The search runs over all classes, as predict measures distance, so a nucleus
                // with a direct neighbour has g = 1 even if that neighbour belongs to another
                // process.
                for (const ZN& p : all) {
                    // Without this skip the nucleus would find itself at distance 0 and the
                    // widening would vanish.
                    if (p == ZN{t.Z, t.N}) continue;
                    const double dz = static_cast<double>(p.first - t.Z), dn = static_cast<double>(p.second - t.N);
                    g = std::min(g, std::sqrt(dz * dz + dn * dn));
                }
                loo.push_back({t.Z, t.N, t.residual(), l.mean[j],
                               l.variance[j] + c.distanceScale * c.distanceScale * g * g});
            }
        }
    }
    v.sections.push_back(sectionOf("leave-one-out", loo, rows));

    // 10 folds, each of 4 x 4 patches of the chart (patch (Z/4, N/4), fold
    // by the patch's place in a round robin).
    std::vector<HeldOut> folds;
    for (int f = 0; f < 10; ++f) {
        Split s;
        for (const TrainingNucleus& t : c.nuclei) {
            // Z 50, N 82 lies in patch (12, 20), and 12 * 7 + 20 * 3 = 144 puts it in fold 4. A
            // step of one patch moves the fold by 7 in Z or 3 in N, so patches that share an edge
            // are never held out together.
            const long long patch = (t.Z / 4) * 7 + (t.N / 4) * 3;
            (patch % 10 == f ? s.test : s.train).push_back(t);
        }
        if (s.test.empty()) continue;
        std::vector<HeldOut> h = predictHeldOut(s.train, s.test, c, workers);
        widen(h, s.train, c);
        // Each nucleus is held out in exactly one fold, so the pooled list predicts every one once
        // and is scored as a whole.
        folds.insert(folds.end(), h.begin(), h.end());
    }
    v.sections.push_back(sectionOf("10-fold by 4x4 patches", folds, rows));

    const Split rim = rimSplit(c.nuclei);
    // The section is left out when either side is empty.
    if (!rim.test.empty() && !rim.train.empty()) {
        std::vector<HeldOut> h = predictHeldOut(rim.train, rim.test, c, workers);
        widen(h, rim.train, c);
        v.sections.push_back(sectionOf("rim from the interior", h, rows));
    }

    if (later) {
        // Conditioned on all the training nuclei with the distance scale in place, so the
        // variances already hold the distance term and widen must not be applied.
        const CorrectionModel model(c, workers);
        std::vector<ZN> at;
        for (const TrainingNucleus& t : *later) at.push_back({t.Z, t.N});
        const CorrectionModel::Prediction p = model.predict(at);
        std::vector<HeldOut> h;
        for (std::size_t i = 0; i < later->size(); ++i) {
            h.push_back({(*later)[i].Z, (*later)[i].N, (*later)[i].residual(), p.mean[i], p.variance[i]});
        }
        v.sections.push_back(sectionOf("measured later", h, rows));
    }
    return v;
}

}  // namespace emass::correction

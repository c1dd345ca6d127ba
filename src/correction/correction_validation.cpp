/*
 * Scores how well a trained correction predicts nuclei held out of its training. Each test builds
 * a list of HeldOut records, pairing a measured residual with a predicted mean and variance;
 * sectionOf splits the list by region, and score reduces each part to error sizes, coverage and
 * log density. Leave-one-out comes straight from one Gaussian process per class, the folds and the
 * rim go through predictHeldOut and then widen, and later nuclei through the full CorrectionModel.
 */
#include "correction/correction_validation.hpp"

#include <cmath>
#include <limits>
#include <map>

#include "analysis/stats.hpp"

namespace emass::correction {
namespace {

using analysis::EmassFile;
using analysis::EmassRow;
using ZN = std::pair<long long, long long>;
}  // namespace

// An empty list returns early with count 0 and the other fields unset, which also avoids dividing
// by zero. A residual of 3 predicted as 1 with variance 4 adds 9 to `before` and 4 to `after`, and
// counts as within one deviation because the limit is inclusive.
Score score(const std::vector<HeldOut>& h) {
    Score s;
    s.count = h.size();
    if (h.empty()) return s;
    double before = 0.0, after = 0.0, in1 = 0.0, in2 = 0.0, lpd = 0.0;
    for (const HeldOut& x : h) {
        const double d = x.residual - x.mean, sd = std::sqrt(x.variance);
        before += x.residual * x.residual;
        after += d * d;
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

// A nucleus without a row in `rows` is left out of every region, and one that lies in several
// regions counts in each. Regions with no nuclei are still listed, with count 0.
ValidationSection sectionOf(const std::string& name, const std::vector<HeldOut>& held,
                            const std::map<ZN, const EmassRow*>& rows) {
    ValidationSection s{name, {}};
    for (const analysis::Region& region : analysis::statsRegions()) {
        std::vector<HeldOut> in;
        for (const HeldOut& h : held) {
            const auto it = rows.find({h.Z, h.N});
            if (it != rows.end() && region.contains(*it->second)) in.push_back(h);
        }
        s.regions.push_back({region.name, score(in)});
    }
    return s;
}

// Adds the distance term of `c` to held-out predictions made without it,
// scaled by the process's w(A)^2 as the predictions of the model are.
void widen(std::vector<HeldOut>& held, const std::vector<TrainingNucleus>& from, const Correction& c) {
    // `from` must be the set the predictions were made from, and each batch must be widened once
    // only, since the term is added to the variance.
    const std::vector<double> g = distancesTo(from, held);
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i].variance +=
            held[i].scale * held[i].scale * extrapolationVariance(c.distanceScale, g[i], c.distanceGrowth);
    }
}

}  // namespace

Validation validateCorrection(const EmassFile& file, const Correction& trained,
                              const std::vector<TrainingNucleus>* later, Workers* workers) {
    Validation v;
    v.trained = trained;
    const Correction& c = v.trained;
    const Classes classes = c.classes;
    std::map<ZN, const EmassRow*> rows;
    // The map points into file.rows, and emplace keeps the first row when a nucleus appears twice.
    for (const EmassRow& r : file.rows) rows.emplace(ZN{r.Z, r.N()}, &r);

    // Leave-one-out, per process, in closed form; the left-out nucleus is
    // one step (or its distance) from the others.
    std::vector<HeldOut> loo;
    {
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
            // One inverse gives every left-out prediction, so nothing is refitted per nucleus.
            // Result j belongs to members[k][j].
            const GaussianProcess gp(x, y, c.processes[k].h, workers);
            const GaussianProcess::LeaveOneOut l = gp.leaveOneOut();
            for (std::size_t j = 0; j < members[k].size(); ++j) {
                const TrainingNucleus& t = c.nuclei[members[k][j]];
                std::vector<ZN> others;
                // The nearest other nucleus is sought across all processes, not just k; g stays
                // infinite if there is none.
                double g = std::numeric_limits<double>::infinity();
                for (const ZN& p : all) {
                    if (p == ZN{t.Z, t.N}) continue;
                    const double dz = static_cast<double>(p.first - t.Z), dn = static_cast<double>(p.second - t.N);
                    g = std::min(g, std::sqrt(dz * dz + dn * dn));
                }
                // l.variance already carries the mass scale through the kernel, so only the
                // distance term is multiplied by w squared.
                const double w = massScale(c.processes[k].h.massExponent, pointOf(t.Z, t.N));
                loo.push_back({t.Z, t.N, t.residual(), l.mean[j],
                               l.variance[j] + w * w * extrapolationVariance(c.distanceScale, g, c.distanceGrowth),
                               w});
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
            // Z = 50, N = 82 gives 12 * 7 + 20 * 3 = 144, hence fold 4; Z = 52 gives 151, fold 1.
            // Patches sharing an edge fall in different folds.
            const long long patch = (t.Z / 4) * 7 + (t.N / 4) * 3;
            (patch % 10 == f ? s.test : s.train).push_back(t);
        }
        if (s.test.empty()) continue;
        std::vector<HeldOut> h = predictHeldOut(s.train, s.test, c, workers);
        widen(h, s.train, c);
        folds.insert(folds.end(), h.begin(), h.end());
    }
    // The folds are pooled before scoring, so the errors are averaged over nuclei, not over folds.
    v.sections.push_back(sectionOf("10-fold by 4x4 patches", folds, rows));

    const Split rim = rimSplit(c.nuclei);
    // This section is absent when either side is empty, so find sections by name, not position.
    if (!rim.test.empty() && !rim.train.empty()) {
        std::vector<HeldOut> h = predictHeldOut(rim.train, rim.test, c, workers);
        widen(h, rim.train, c);
        v.sections.push_back(sectionOf("rim from the interior", h, rows));
    }

    if (later) {
        const CorrectionModel model(c, workers);
        std::vector<ZN> at;
        for (const TrainingNucleus& t : *later) at.push_back({t.Z, t.N});
        const CorrectionModel::Prediction p = model.predict(at);
        std::vector<HeldOut> h;
        for (std::size_t i = 0; i < later->size(); ++i) {
            // The variance is scored as the model returns it, without a call to widen.
            h.push_back({(*later)[i].Z, (*later)[i].N, (*later)[i].residual(), p.mean[i], p.variance[i]});
        }
        v.sections.push_back(sectionOf("measured later", h, rows));
    }
    return v;
}

}  // namespace emass::correction

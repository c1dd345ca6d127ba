/*
 * Predicts chosen nuclei from the others with the hyperparameters held fixed. rimSplit picks the
 * nuclei to hold out, predictHeldOut conditions the processes on the rest and predicts them with
 * the distance term switched off, and distancesTo gives the distances from which a caller can fit
 * or add that term afterwards.
 */
#include "correction/held_out.hpp"

#include <cmath>
#include <set>

namespace emass::correction {
namespace {

using ZN = std::pair<long long, long long>;
constexpr double kPi = 3.14159265358979323846;

// The training nuclei on the rim of the trained region: a neighbour
// (Z +- 1, N) or (Z, N +- 1) missing.
std::vector<bool> rimOf(const std::vector<TrainingNucleus>& nuclei) {
    std::set<ZN> all;
    for (const TrainingNucleus& t : nuclei) all.insert({t.Z, t.N});
    std::vector<bool> rim;
    for (const TrainingNucleus& t : nuclei) {
        // Only a nucleus with all four neighbours is interior: of five nuclei in a plus shape, the
        // centre alone stays off the rim.
        rim.push_back(!all.count({t.Z + 1, t.N}) || !all.count({t.Z - 1, t.N}) || !all.count({t.Z, t.N + 1}) ||
                      !all.count({t.Z, t.N - 1}));
    }
    return rim;
}

}  // namespace

double logDensity(double r, double mean, double variance) {
    const double d = r - mean;
    return -0.5 * std::log(2.0 * kPi * variance) - 0.5 * d * d / variance;
}

// Predictions of held-out nuclei from the rest, at fixed hyperparameters;
// the variance that of the residual without the distance term.
std::vector<HeldOut> predictHeldOut(const std::vector<TrainingNucleus>& train, const std::vector<TrainingNucleus>& test,
                                    const Correction& c, Workers* workers) {
    // The copy keeps the hyperparameters of c. The model holds a pointer to it, so it has to live
    // until the prediction is done.
    Correction part = c;
    part.nuclei = train;
    part.distanceScale = 0.0;
    const CorrectionModel model(part, workers);
    std::vector<ZN> at;
    for (const TrainingNucleus& t : test) at.push_back({t.Z, t.N});
    const CorrectionModel::Prediction p = model.predict(at);
    std::vector<HeldOut> out;
    for (std::size_t i = 0; i < test.size(); ++i) {
        out.push_back({test[i].Z, test[i].N, test[i].residual(), p.mean[i], p.variance[i], p.scale[i]});
    }
    return out;
}

Split rimSplit(const std::vector<TrainingNucleus>& nuclei) {
    const std::vector<bool> rim = rimOf(nuclei);
    Split s;
    for (std::size_t i = 0; i < nuclei.size(); ++i) (rim[i] ? s.test : s.train).push_back(nuclei[i]);
    return s;
}

std::vector<double> distancesTo(const std::vector<TrainingNucleus>& from, const std::vector<HeldOut>& to) {
    std::vector<ZN> points;
    for (const TrainingNucleus& t : from) points.push_back({t.Z, t.N});
    std::vector<double> g;
    // Entry i belongs to to[i], so the two lists can be walked together.
    for (const HeldOut& h : to) g.push_back(nearestDistance(points, h.Z, h.N));
    return g;
}

}  // namespace emass::correction

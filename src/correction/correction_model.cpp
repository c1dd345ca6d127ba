/*
 * Predicts the correction and its error bar at requested nuclei. The constructor splits the
 * training nuclei by class and conditions one Gaussian process per class on their residuals.
 * predict first finds the distances to the training set, then runs the processes block by block
 * and adds the noise and the extrapolation term to the field's variance. Pair covariances are
 * formed within the same block, while the posterior holding both nuclei is still there. The model
 * keeps a pointer to its Correction, which must therefore outlive it and stay unchanged.
 */
#include "correction/correction_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace emass::correction {
namespace {

using ZN = std::pair<long long, long long>;

// In the order of processOf's index, 2 * (Z odd) + (N odd): index 2 is odd Z with even N.
constexpr const char* kClassNames[] = {"even-even", "even-odd", "odd-even", "odd-odd"};
// A block's posterior can be larger than this, since the partners of its pairs join it from
// elsewhere in the list.
constexpr std::size_t kBlock = 1024;  // predicted nuclei per block

}  // namespace

std::size_t processCount(Classes c) { return c == Classes::one ? 1 : 4; }

const char* processName(Classes c, std::size_t k) { return c == Classes::one ? "all" : kClassNames[k]; }

Point pointOf(long long Z, long long N) { return {static_cast<double>(Z), static_cast<double>(N)}; }

double nearestDistance(const std::vector<ZN>& points, long long Z, long long N) {
    // Stays infinite when there are no points. Squares are compared, and the root is taken once at
    // the end.
    double best = std::numeric_limits<double>::infinity();
    for (const ZN& p : points) {
        const double dz = static_cast<double>(p.first - Z), dn = static_cast<double>(p.second - N);
        best = std::min(best, dz * dz + dn * dn);
    }
    return std::sqrt(best);
}

// With the exponent 1 the arithmetic is that of the files of versions 1 to 3
// to the last bit (g itself, sqrt(ga gb)), so that they give what they gave.
double extrapolationVariance(double sd, double g, double growth) {
    // Zero at g = 0, so training nuclei get no widening. For sd = 0.5, g = 4 and growth 1.5 it is
    // 0.25 * 8 = 2.
    return sd * sd * (growth == 1.0 ? g : std::pow(g, growth));
}

double extrapolationCovariance(double sd, double ga, double gb, double dZ, double dN, double growth) {
    const double L = kExtrapolationLength;
    // For a nucleus with itself (ga = gb, no separation) this reduces to g^growth, in agreement
    // with extrapolationVariance. If either distance is zero the covariance is zero.
    const double product = growth == 1.0 ? std::sqrt(ga * gb) : std::pow(ga * gb, 0.5 * growth);
    return sd * sd * product * std::exp(-(dZ * dZ + dN * dN) / (2.0 * L * L));
}

const char* classesName(Classes c) { return c == Classes::one ? "one" : "parity"; }

std::size_t processOf(Classes c, long long Z, long long N) {
    if (c == Classes::one) return 0;
    // The second modulo maps the remainder -1 of a negative odd number to 1, so the index stays
    // within 0 to 3. Z = 51, N = 82 gives 2 * 1 + 0 = 2, odd-even.
    return static_cast<std::size_t>(2 * (((Z % 2) + 2) % 2) + (((N % 2) + 2) % 2));
}

CorrectionModel::CorrectionModel(const Correction& c, Workers* workers) : c_(&c), workers_(workers) {
    if (c.processes.size() != processCount(c.classes)) {
        throw std::invalid_argument("a correction needs one process per class");
    }
    for (std::size_t k = 0; k < c.processes.size(); ++k) {
        std::vector<Point> x;
        std::vector<double> y;
        for (const TrainingNucleus& t : c.nuclei) {
            if (processOf(c.classes, t.Z, t.N) != k) continue;
            x.push_back(pointOf(t.Z, t.N));
            y.push_back(t.residual());
        }
        // Appended in the order of k, so that processes_[k], c.processes[k] and the index from
        // processOf all mean the same class.
        processes_.emplace_back(std::move(x), std::move(y), c.processes[k].h, workers_);
    }
    for (const TrainingNucleus& t : c.nuclei) trained_[{t.Z, t.N}] = 1;
}

CorrectionModel::Prediction CorrectionModel::predict(const std::vector<ZN>& nuclei,
                                                     const std::vector<std::pair<std::size_t, std::size_t>>& pairs) const {
    const std::size_t m = nuclei.size();
    Prediction out;
    out.mean.assign(m, 0.0);
    out.variance.assign(m, 0.0);
    out.distance.assign(m, 0.0);
    out.scale.assign(m, 1.0);
    out.pairCovariance.assign(pairs.size(), 0.0);
    std::vector<ZN> trainedPoints;
    for (const TrainingNucleus& t : c_->nuclei) trainedPoints.push_back({t.Z, t.N});
    // Each strip writes only its own range of out.distance, so the threads need no lock. A
    // training nucleus is at distance 0 without a scan.
    forEach(workers_, stripCount(m), [&](std::size_t s) {
        for (std::size_t i = s * kStrip; i < std::min(m, (s + 1) * kStrip); ++i) {
            out.distance[i] =
                trained_.count(nuclei[i]) ? 0.0 : nearestDistance(trainedPoints, nuclei[i].first, nuclei[i].second);
        }
    });
    const double sd = c_->distanceScale;
    // The pairs by the block of their first nucleus.
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
    // Sorted this way, one cursor (nextPair) moving forward serves every block: a pair whose first
    // index is 1500 waits for block 1. Results are written through order, so they keep the
    // caller's order of pairs.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pairs[a].first / kBlock < pairs[b].first / kBlock; });
    std::size_t nextPair = 0;
    std::vector<Posterior> post(processes_.size());  // reused from block to block
    std::vector<std::pair<std::size_t, std::size_t>> slot(m);  // nucleus -> (process, index), this block's
    std::vector<std::vector<Point>> at(processes_.size());
    for (std::size_t begin = 0; begin < m; begin += kBlock) {
        const std::size_t end = std::min(m, begin + kBlock);
        // The nuclei this block needs: its own and the partners of its pairs.
        std::vector<std::size_t> members;
        for (std::size_t i = begin; i < end; ++i) members.push_back(i);
        const std::size_t firstPair = nextPair;
        while (nextPair < order.size() && pairs[order[nextPair]].first < end) {
            members.push_back(pairs[order[nextPair]].second);
            ++nextPair;
        }
        // A partner may lie in the block itself or occur in several pairs. Each nucleus must be
        // kept once, to have a single slot.
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        // Per process: its members, the posterior at them, and where each sits.
        for (auto& a : at) a.clear();
        for (const std::size_t i : members) {
            const std::size_t k = processOf(c_->classes, nuclei[i].first, nuclei[i].second);
            // Entries left by earlier blocks are stale. Only the slots of this block's members may
            // be read.
            slot[i] = {k, at[k].size()};
            at[k].push_back(pointOf(nuclei[i].first, nuclei[i].second));
        }
        for (std::size_t k = 0; k < processes_.size(); ++k) processes_[k].predict(at[k], post[k]);
        for (std::size_t i = begin; i < end; ++i) {
            const auto [k, j] = slot[i];
            const double w = post[k].scale[j];
            const Hyperparameters& h = c_->processes[k].h;
            const double white = whiteNoiseVariance(h, pointOf(nuclei[i].first, nuclei[i].second));
            const bool trained = trained_.count(nuclei[i]) != 0;
            const bool light = static_cast<double>(nuclei[i].first + nuclei[i].second) < c_->lightMassCut;
            // The factor touches the mean alone, not the variance. With a cut of 60, an untrained
            // nucleus of A = 59 is scaled and one of A = 60 is not.
            out.mean[i] = post[k].mean[j] * (!trained && light ? c_->lightMeanFactor : 1.0);
            out.scale[i] = w;
            out.variance[i] = post[k].variance[j] + white + w * w * extrapolationVariance(sd, out.distance[i], c_->distanceGrowth);
        }
        // Each pair's covariance on its own (a product of two columns).
        forEach(workers_, stripCount(nextPair - firstPair), [&](std::size_t s) {
            for (std::size_t q = firstPair + s * kStrip; q < std::min(nextPair, firstPair + (s + 1) * kStrip); ++q) {
                const auto [a, b] = pairs[order[q]];
                const auto [ka, ja] = slot[a];
                const auto [kb, jb] = slot[b];
                if (a == b) {
                    // The first nucleus lies in this block, so its variance, white noise included,
                    // was filled just above. That of a partner from a later block is not there
                    // yet, so below only its slot, scale and distance are used.
                    out.pairCovariance[order[q]] = out.variance[a];
                    continue;
                }
                // Leaves the zero that pairCovariance was filled with at the start.
                if (ka != kb) continue;  // independent processes
                out.pairCovariance[order[q]] =
                    post[ka].covariance(ja, jb) +
                    post[ka].scale[ja] * post[kb].scale[jb] *
                        extrapolationCovariance(sd, out.distance[a], out.distance[b],
                                            static_cast<double>(nuclei[a].first - nuclei[b].first),
                                            static_cast<double>(nuclei[a].second - nuclei[b].second),
                                            c_->distanceGrowth);
            }
        });
    }
    return out;
}

}  // namespace emass::correction

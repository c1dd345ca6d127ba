#pragma once
// Predictions of nuclei held out of a correction's training set, from the
// others at its hyperparameters: what the rim scale of the distance term
// (correction_training) and the scores (correction_validation) are made of.
#include <vector>

#include "correction/correction_model.hpp"

namespace emass::correction {

// A held-out nucleus: its residual, and the predictive mean and variance.
struct HeldOut {
    long long Z = 0, N = 0;
    double residual = 0.0, mean = 0.0, variance = 0.0;
    double scale = 1.0;  // the process's w(A) there
};

// log N(r; mean, variance).
double logDensity(double r, double mean, double variance);

// Predictions of the `test` nuclei from the `train` ones at the
// hyperparameters of `c`; the variance that of the residual without the
// distance term.
std::vector<HeldOut> predictHeldOut(const std::vector<TrainingNucleus>& train, const std::vector<TrainingNucleus>& test,
                                    const Correction& c, Workers* workers);

struct Split {
    std::vector<TrainingNucleus> train, test;
};
// The training nuclei on the rim of the trained region (a neighbour
// (Z +- 1, N) or (Z, N +- 1) missing) as `test`, the others as `train`.
Split rimSplit(const std::vector<TrainingNucleus>& nuclei);

// The distance of each held-out nucleus to the nearest of `from`.
std::vector<double> distancesTo(const std::vector<TrainingNucleus>& from, const std::vector<HeldOut>& to);

}  // namespace emass::correction

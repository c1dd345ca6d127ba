#pragma once
// Scoring a correction on nuclei it did not see: leave-one-out, folds of
// patches of the chart, the rim from the interior, and the nuclei measured
// after its training table, each by region of the chart.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/emass_file.hpp"
#include "correction/correction_model.hpp"
#include "correction/held_out.hpp"

namespace emass::correction {

// The scores of predictions against measured values.
struct Score {
    std::size_t count = 0;
    std::optional<double> rmsBefore;  // of Mexp - Mth, uncorrected
    std::optional<double> rms;        // of Mexp - (Mth + correction)
    std::optional<double> within1, within2;  // fraction within one and two standard deviations
    std::optional<double> meanLogDensity;    // mean log predictive density (nats)
};

Score score(const std::vector<HeldOut>& h);

struct ValidationSection {
    std::string name;
    std::vector<std::pair<std::string, Score>> regions;  // by analysis::statsRegions()
};

struct Validation {
    Correction trained;
    std::vector<ValidationSection> sections;
    std::vector<std::string> notes;
};

// Leave-one-out (closed form at the trained hyperparameters), 10-fold with
// folds of 4 x 4 patches of the chart, and the rim, each scored by region,
// over the training nuclei of `trained`; with `later`, also the nuclei of
// `later` (measured after the training table), predicted by the whole.
Validation validateCorrection(const analysis::EmassFile& file, const Correction& trained,
                              const std::vector<TrainingNucleus>* later, Workers* workers = nullptr);

}  // namespace emass::correction

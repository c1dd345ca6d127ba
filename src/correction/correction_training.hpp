#pragma once
// Training a correction: the nuclei of a result table with a measured mass,
// checked for being enough to learn from, the hyperparameters of each
// process by the marginal likelihood, and the scale of the distance term on
// the rim of the trained region.
#include <functional>
#include <string>
#include <vector>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "correction/correction_model.hpp"

namespace emass::correction {

// The computed nuclei of the file that have an experimental mass, each once,
// ascending (Z, N).
std::vector<TrainingNucleus> measuredNuclei(const analysis::EmassFile& file, const analysis::MassExcesses& experiment);

// The same, to train on. Throws ReadError naming the file when there is none, or
// when they are too few or too alike to train on (fewer than 10 nuclei, all
// of one Z or of one N, residuals that do not vary).
std::vector<TrainingNucleus> trainingNuclei(const analysis::EmassFile& file, const analysis::MassExcesses& experiment,
                                            const std::string& experimentName, Classes classes);

// How a training is computed and followed: the threads of its algebra (null:
// the caller's only; the results are the same whatever their number) and
// what is told after each step of a search (the process's name and where
// its search stands).
struct TrainingControl {
    Workers* workers = nullptr;
    std::function<void(const std::string& process, const SearchStep& step)> onStep;
};

// Trains the processes on the nuclei (hyperparameters by marginal
// likelihood) and chooses the distance scale on the rim. Throws ReadError
// (naming `source`) when the training set is degenerate.
Correction trainCorrection(std::vector<TrainingNucleus> nuclei, Classes classes, const std::string& source,
                           const TrainingControl& control = {});

// The correction of the set of `file`, trained on its nuclei that the table
// `tableName` measures (trainingNuclei) and stamped with what it belongs
// to: the set and its digest, the table and the digest of its contents
// (`tableDigest`), and whether the table's estimated masses were taken.
// Throws ReadError as trainingNuclei and trainCorrection do.
Correction trainFileCorrection(const analysis::EmassFile& file, const analysis::MassExcesses& table,
                               const std::string& tableName, const std::string& tableDigest, Classes classes,
                               bool estimates, const TrainingControl& control = {});
// The computed nuclei of `file` with a mass in `experiment` that are not
// among `trained` (ascending (Z, N)): those measured after the table a
// correction was trained on, to score its predictions.
std::vector<TrainingNucleus> laterNuclei(const analysis::EmassFile& file, const analysis::MassExcesses& experiment,
                                         const std::vector<TrainingNucleus>& trained);

}  // namespace emass::correction

#pragma once
// A learned correction of a set's masses: the residuals Mexp - Mth of the
// nuclei of a mass table, as a smooth function of (Z, N), by Gaussian-process
// regression (correction/gaussian_process.hpp), one process for the whole
// chart or one per even/odd class of (Z, N). Its prediction at a nucleus is
// the correction added to Mth; its uncertainty is that of the true residual:
//
//   var = var_f + sn^2 + (sd * g)^2
//
// var_f the posterior variance of the field, sn the noise of the process and
// g the distance (in steps of one nucleon, sqrt(dZ^2 + dN^2)) to the nearest
// training nucleus. The last term is the diagonal of the kernel term
// sd^2 g(a) g(b) rho(a, b) (rho the process's correlation), which is zero on
// the training nuclei and so leaves the fit to them and the marginal
// likelihood unchanged, while it widens the error bars away from the data.
// Its scale sd is chosen where the model extrapolates: the training nuclei
// on the rim of the trained region (a neighbour (Z +- 1, N) or (Z, N +- 1)
// missing) are predicted from the others, and sd maximises their mean log
// predictive density. Differences of two masses (S2n, Q-alpha, ...) take
// their variance from the joint covariance of the two nuclei.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "analysis/table_output.hpp"
#include "correction/gaussian_process.hpp"

namespace emass::correction {

// One process for the whole chart, or one per class of (Z, N) parities.
enum class Classes { one, parity };
const char* classesName(Classes c);

struct TrainingNucleus {
    long long Z = 0, N = 0;
    double Mth = 0.0, Mexp = 0.0;  // MeV
    double residual() const { return Mexp - Mth; }
};

struct ProcessFit {
    std::string name;  // "all", or "even-even", "even-odd", "odd-even", "odd-odd" (Z then N)
    Hyperparameters h;
    double logMarginalLikelihood = 0.0;
    // Of the training that made it (not kept in the file: zero when read).
    int steps = 0, factorisations = 0;
    double seconds = 0.0;
};

// A trained correction: what the file keeps.
struct Correction {
    std::string setLabel;   // KR, KR*, USER
    std::string setDigest;  // SHA-256 of the set's header as the result tables print it
    std::string tableName;  // the mass table trained against
    std::string tableDigest;
    bool estimates = false;
    Classes classes = Classes::one;
    double distanceScale = 0.0;  // sd, MeV per step
    std::vector<ProcessFit> processes;
    std::vector<TrainingNucleus> nuclei;  // ascending (Z, N)
};

// The SHA-256 of a text, in hexadecimal.
std::string textDigest(const std::string& text);
// The digest that identifies a result table's set: that of its header (the
// set's name and its values as printed).
std::string setDigest(const analysis::EmassFile& file);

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

// The predictions of a correction: its processes conditioned on their
// training nuclei.
// `workers` (null: the caller's thread only) must outlive the model.
class CorrectionModel {
public:
    explicit CorrectionModel(const Correction& c, Workers* workers = nullptr);

    struct Prediction {
        std::vector<double> mean;      // the correction, Mexp - Mth (MeV)
        std::vector<double> variance;  // of the true residual
        std::vector<double> distance;  // to the nearest training nucleus
        std::vector<double> pairCovariance;  // of the pairs asked for, in order
    };
    // At these nuclei, with the covariances of the pairs (indices into
    // `nuclei`). Works through the nuclei in blocks, so that memory stays
    // bounded for a whole chart.
    Prediction predict(const std::vector<std::pair<long long, long long>>& nuclei,
                       const std::vector<std::pair<std::size_t, std::size_t>>& pairs = {}) const;

private:
    const Correction* c_;
    Workers* workers_;
    std::vector<GaussianProcess> processes_;
    std::map<std::pair<long long, long long>, int> trained_;  // (Z, N) -> 1
};

// The process (index into Correction::processes) a nucleus belongs to.
std::size_t processOf(Classes c, long long Z, long long N);

// The corrected table of every computed row of `file`: A, Z, N, Beta2,
// trained (1 for a training nucleus), distance, M_th, M_exp, M_correction,
// M_corrected, M_corrected_err, and for each quantity of
// analysis::kQuantities its _th, _exp, _corrected and _corrected_err.
// `experiment` gives the _exp columns (empty: none known).
analysis::OutputTable correctedTable(const analysis::EmassFile& file, const Correction& c,
                                     const analysis::MassExcesses& experiment, const std::string& experimentSource,
                                     Workers* workers = nullptr);

// The text of a correction file, ending in the digest of what precedes it.
std::string correctionText(const Correction& c);
// Reads one back; a damaged file (a line that is not of the format, a
// digest that does not match) is a ReadError naming it and the line.
Correction readCorrection(const std::string& text, const std::string& name);
// Throws ReadError when the correction was not trained on this file's set
// (another set's digest, or a training nucleus whose Mth in the file differs
// from the Mth it was trained with).
void checkBelongs(const Correction& c, const std::string& correctionName, const analysis::EmassFile& file);

// The scores of predictions against measured values.
struct Score {
    std::size_t count = 0;
    std::optional<double> rmsBefore;  // of Mexp - Mth, uncorrected
    std::optional<double> rms;        // of Mexp - (Mth + correction)
    std::optional<double> within1, within2;  // fraction within one and two standard deviations
    std::optional<double> meanLogDensity;    // mean log predictive density (nats)
};

struct HeldOut {
    long long Z = 0, N = 0;
    double residual = 0.0, mean = 0.0, variance = 0.0;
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

#pragma once
// A learned correction of a set's masses: the residuals Mexp - Mth of the
// nuclei of a mass table, as a smooth function of (Z, N), by Gaussian-process
// regression (correction/gaussian_process.hpp), one process for the whole
// chart or one per even/odd class of (Z, N). Its prediction at a nucleus is
// the correction added to Mth; its uncertainty is that of the true residual:
//
//   var = var_f + (1 - f) sn^2 + sd^2 g^a
//
// var_f the posterior variance of the field (with the share f of the noise
// that the nuclei of a parity class share), sn the noise of the process and
// g the distance (in steps of one nucleon, sqrt(dZ^2 + dN^2)) to the nearest
// training nucleus; the noise is scaled by v(A)^2 and the last term by
// w(A)^2 as the process's noise and field are (gaussian_process.hpp). The
// last term is the diagonal of the extrapolation term
// of the kernel, sd^2 (g(a) g(b))^(a/2) exp(-d(a, b)^2 / (2 L^2)) with d the
// distance between the two nuclei and L = kExtrapolationLength: an error
// that grows away from the data (its variance as a power a of the distance,
// a = 1 a random walk) and is shared by nuclei within L steps of each
// other, so that it largely cancels in a difference of two masses. It is
// zero on the training nuclei and so leaves the fit to them and the marginal
// likelihood unchanged, while it widens the error bars away from the data.
// Its form and L were chosen on time splits (trained on an older evaluation,
// scored on the nuclei measured later: docs/correction.md); the growth with
// the square of the distance that it replaces made the bars too wide from
// three steps on and the Q-value bars far from the data several times too wide.
// Its scale sd is chosen where the model extrapolates: the training nuclei
// on the rim of the trained region (a neighbour (Z +- 1, N) or (Z, N +- 1)
// missing) are predicted from the others, and sd maximises their mean log
// predictive density. Differences of two masses (S2n, Q-alpha, ...) take
// their variance from the joint covariance of the two nuclei.
//
// This header holds what a correction is (its processes, distance scale and
// training nuclei) and its predictions; correction_training.hpp makes one,
// correction_file.hpp keeps it, correction_validation.hpp scores it.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
    double distanceGrowth = 1.0;  // a: the extrapolation variance grows as sd^2 g^a
    // The light nuclei apart: off the training set, below this mass number,
    // the mean of the correction is multiplied by lightMeanFactor (no change
    // with the defaults, as a file of version 1 or 2 is read).
    double lightMassCut = 0.0;
    double lightMeanFactor = 1.0;
    std::vector<ProcessFit> processes;
    std::vector<TrainingNucleus> nuclei;  // ascending (Z, N)
};

// The processes of a class choice (1 or 4), and the name of process k
// ("all", or the parity class "even-even", "even-odd", "odd-even", "odd-odd").
std::size_t processCount(Classes c);
const char* processName(Classes c, std::size_t k);

// A nucleus as a point of the process.
Point pointOf(long long Z, long long N);
// The distance from (Z, N) to the nearest of the points, in steps.
double nearestDistance(const std::vector<std::pair<long long, long long>>& points, long long Z, long long N);

// The extrapolation term of the error model (above): its correlation length
// in steps, its variance at distance g and its covariance of two nuclei at
// distances ga, gb from the data and dZ, dN apart, for the scale sd and the
// growth exponent a: variance sd^2 g^a, covariance sd^2 (ga gb)^(a/2)
// exp(-d^2 / (2 L^2)).
constexpr double kExtrapolationLength = 20.0;
double extrapolationVariance(double sd, double g, double growth);
double extrapolationCovariance(double sd, double ga, double gb, double dZ, double dN, double growth);

// The growth exponent of new corrections. The variance of the extrapolation
// term grows as g^kDistanceGrowth: chosen on the three time splits (trained
// on the 1983, 2003 and 2012 evaluations, scored on the nuclei measured
// later), where it maximises the summed log predictive density of the later
// masses among 1, 1.25, 1.5, 1.75 and 2, sd chosen on the rim for each
// (docs/correction.md). Files written before it (versions 1 to 3) grew as g
// (exponent 1) and are read so.
constexpr double kDistanceGrowth = 1.5;

// The light nuclei apart (what training sets): off the training set, below
// A = kLightMassCut, the correction's mean is halved. On the time splits the
// correction extrapolated to newly measured light nuclei carries a bias
// (trained on 1983: the factor that fits its new light nuclei best is 0.08;
// on 2012: 0.83), while the nuclei of the training set's rim, predicted from
// the others, want the full mean (1): what holds one step inside the data
// does not hold at the next masses measured. 1/2 is the middle of the two
// splits' factors, rounded; the 2003 split checks it (docs/correction.md).
constexpr double kLightMassCut = 60.0;
constexpr double kLightMeanFactor = 0.5;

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
        std::vector<double> scale;     // the process's w = (A / 100)^-p at the nucleus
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

}  // namespace emass::correction

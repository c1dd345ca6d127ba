#pragma once
// Gaussian-process regression over the chart of nuclides: a smooth field
// f(Z, N) seen through white noise, y_i = f(Z_i, N_i) + e_i, with the kernel
//
//   k(a, b) = w(a) w(b) s^2 exp(-(Za - Zb)^2 / (2 lZ^2) - (Na - Nb)^2 / (2 lN^2))
//
// (anisotropic squared exponential, amplitude s and lengths lZ, lN in steps
// of one proton or neutron) and the noise variance (v(a) sn)^2 on the
// diagonal of the training nuclei. w(a) = (A / 100)^-p and v(a) = (A /
// 100)^-q, A = Z + N, scale the amplitude and the noise with the mass number
// (p = q = 0: a stationary process): the residuals of a mass model scatter
// more in light nuclei than in heavy ones. A share f of the noise variance
// is not white but shared by nearby nuclei of the same parities of Z and N,
// with the field's correlation:
//
//   k(a, b) += [parities of a and b the same] f v(a) v(b) sn^2 rho(a, b),
//
// rho the squared exponential above, and (1 - f) (v(a) sn)^2 stays on the
// diagonal: the odd-even staggering a mass model misses changes slowly from
// one nucleus of a class to the next, so that it largely cancels in a
// difference of two nuclei of the same class (S2n, S2p, Q-alpha) and not in
// one that crosses classes (S1n, S1p). f = 0 is the white noise alone. The dense Cholesky factorisation, its solves and the
// inverse are LAPACK/BLAS calls on fixed tiles (correction/dense_algebra,
// double precision), shared out over the threads of a Workers team when one
// is given, with the same results whatever their number; the
// hyperparameters maximise the log marginal likelihood with GSL's BFGS
// minimiser over their logarithms.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "correction/dense_algebra.hpp"

namespace emass::correction {

struct Point {
    double Z = 0.0, N = 0.0;
};

struct Hyperparameters {
    double amplitude = 1.0;  // s, MeV
    double lengthZ = 1.0;    // lZ, in steps of one proton
    double lengthN = 1.0;    // lN, in steps of one neutron
    double noise = 0.1;      // sn, MeV
    double massExponent = 0.0;   // p of the amplitudes' scale w = (A / 100)^-p
    double noiseExponent = 0.0;  // q of the noise's scale v = (A / 100)^-q
    double parityShare = 0.0;    // f, the share of the noise shared within a parity class (0 to 1)
};

// The mass number A0 = 100 at which the scales are 1, and (A / A0)^-exponent
// itself (A below 1 taken as 1).
constexpr double kScaleMass = 100.0;
double massScale(double exponent, const Point& a);

// k(a, b) without the white noise (the scales and the shared part of the
// noise included).
double kernel(const Hyperparameters& h, const Point& a, const Point& b);
// The white part of the noise at a point, (1 - f) (v(a) sn)^2.
double whiteNoiseVariance(const Hyperparameters& h, const Point& a);

// The posterior of f at some points: mean, variance of f (no noise) and the
// solves that give the covariance of any two of them.
class Posterior {
public:
    std::vector<double> mean;
    std::vector<double> variance;  // of f (its shared noise included), without the white noise
    std::vector<double> scale;     // w at each point (the amplitude's scale)
    // The posterior covariance of f at points i and j.
    double covariance(std::size_t i, std::size_t j) const;

private:
    friend class GaussianProcess;
    Hyperparameters h_;
    std::vector<Point> at_;
    std::size_t n_ = 0;      // training points
    std::vector<double> v_;  // L^-1 k(X, at_j), column j of n_ values
};

// A process conditioned on training data. Throws std::invalid_argument when
// the covariance of the training data is not positive definite (duplicate
// points without noise, say) or a hyperparameter is not positive and finite.
// `workers` (null: the caller's thread only) must outlive the process.
class GaussianProcess {
public:
    GaussianProcess(std::vector<Point> x, std::vector<double> y, const Hyperparameters& h,
                    Workers* workers = nullptr);

    const Hyperparameters& hyperparameters() const { return h_; }
    const std::vector<Point>& points() const { return x_; }
    const std::vector<double>& values() const { return y_; }

    // log p(y | X, h) = -y^T K^-1 y / 2 - log det K / 2 - n log(2 pi) / 2.
    double logMarginalLikelihood() const;

    // The posterior of f at these points (its variance without the noise).
    Posterior predict(const std::vector<Point>& at) const;
    // The same into `into`, whose storage is reused (for many blocks of
    // points in turn).
    void predict(const std::vector<Point>& at, Posterior& into) const;

    // Leave-one-out predictions of every training value y_i from the others
    // at the same hyperparameters, by the closed form
    //   mean_i = y_i - [K^-1 y]_i / [K^-1]_ii,  variance_i = 1 / [K^-1]_ii
    // (the variance of y_i, the noise included).
    struct LeaveOneOut {
        std::vector<double> mean, variance;
    };
    LeaveOneOut leaveOneOut() const;

private:
    std::vector<Point> x_;
    std::vector<double> y_;
    Hyperparameters h_;
    Workers* workers_ = nullptr;
    std::vector<double> chol_;   // lower Cholesky factor of K + sn^2 I, column-major n x n
    std::vector<double> alpha_;  // K^-1 y
};

// The log marginal likelihood and its gradient with respect to the
// logarithms of (amplitude, lengthZ, lengthN, noise) and to the exponents p
// and q and the share f themselves.
struct LikelihoodAndGradient {
    double value = 0.0;
    double gradient[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};
LikelihoodAndGradient logMarginalLikelihoodGradient(const std::vector<Point>& x, const std::vector<double>& y,
                                                    const Hyperparameters& h, Workers* workers = nullptr);

// The hyperparameters that maximise the log marginal likelihood, from
// `start`; the lengths are kept between 0.3 and 60 steps and the noise above
// 1e-3 of the spread of y by the search space (a logistic map of each
// logarithm), so that a flat direction cannot run off. With
// `fitExponents` the exponents p and q are searched too (each between -3
// and 3, a logistic map of the exponent itself); otherwise they stay at
// start's. Throws
// std::invalid_argument when no step of the search can be taken.
// The search stops when the gradient (over the free variables) is below
// 1e-4 (1 + |log p|), or when no step improves the likelihood any more.
struct TrainedHyperparameters {
    Hyperparameters h;
    double logMarginalLikelihood = 0.0;
    int iterations = 0;      // steps of the minimiser
    int factorisations = 0;  // Cholesky factorisations of the training covariance
};
// Where a search stands, after each of its steps.
struct SearchStep {
    int iteration = 0, factorisations = 0;
    double logMarginalLikelihood = 0.0;
    Hyperparameters h;
};
using SearchObserver = std::function<void(const SearchStep&)>;
TrainedHyperparameters maximiseMarginalLikelihood(const std::vector<Point>& x, const std::vector<double>& y,
                                                  const Hyperparameters& start, Workers* workers = nullptr,
                                                  const SearchObserver& observer = {}, bool fitExponents = false);

// The noise's structure at a field already fitted: the noise sn, its
// exponent q and the share f (kept between 0 and kMaximumParityShare)
// maximise the log marginal likelihood from `start`, its amplitude, lengths
// and p held. Fitted after the field, so that the field (and with it the
// correction far from the nuclei of a class) stays what the white noise
// made it.
constexpr double kMaximumParityShare = 0.95;
TrainedHyperparameters maximiseNoiseStructure(const std::vector<Point>& x, const std::vector<double>& y,
                                              const Hyperparameters& start, Workers* workers = nullptr,
                                              const SearchObserver& observer = {});

}  // namespace emass::correction

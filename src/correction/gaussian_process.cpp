#include "correction/gaussian_process.hpp"

#include <gsl/gsl_multimin.h>
#include <gsl/gsl_errno.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>

extern "C" {
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, double* b,
             const int* ldb, int* info, std::size_t);
}

namespace emass::correction {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The search: at most this many steps, and done when the gradient over the
// free variables is below kGradientTolerance (1 + |log p|).
constexpr int kMaximumSteps = 200;
constexpr double kGradientTolerance = 1e-4;
// BFGS's first trial step (in the free variables) and the accuracy of its
// line searches: a loose line search (as L-BFGS's) takes fewer
// factorisations than a tight one to the same optimum (35 against 46 on the
// 2457 nuclei of the 2020 table).
constexpr double kFirstStep = 0.5, kLineTolerance = 0.5;

void checkHyperparameters(const Hyperparameters& h) {
    for (const double v : {h.amplitude, h.lengthZ, h.lengthN, h.noise}) {
        if (!(v > 0.0) || !std::isfinite(v)) {
            throw std::invalid_argument("a hyperparameter is not a positive finite number");
        }
    }
    if (!std::isfinite(h.massExponent) || !std::isfinite(h.noiseExponent)) {
        throw std::invalid_argument("a mass exponent is not a finite number");
    }
    if (!(h.parityShare >= 0.0 && h.parityShare < 1.0)) {
        throw std::invalid_argument("the share of the noise within a parity class is not in [0, 1)");
    }
}

int toInt(std::size_t n) {
    if (n > 46000) throw std::invalid_argument("too many training nuclei for a dense covariance (at most 46000)");
    return static_cast<int>(n);
}

bool sameParities(const Point& a, const Point& b) {
    const long long dz = std::llround(a.Z - b.Z), dn = std::llround(a.N - b.N);
    return dz % 2 == 0 && dn % 2 == 0;
}

// The scales of a point: w(a) of the field, and v(a) sn, the noise's
// standard deviation.
struct Scales {
    double field = 1.0, noise = 0.0;
};

Scales scalesAt(const Hyperparameters& h, const Point& a) {
    return {massScale(h.massExponent, a), massScale(h.noiseExponent, a) * h.noise};
}

// k(a, b) with the scales of the two points given (the same bits as
// kernel()): the field's part and, within a parity class, the shared part of
// the noise; without a share the sum is the field's part to the bit.
double scaledKernel(const Hyperparameters& h, const Point& a, const Point& b, const Scales& sa, const Scales& sb) {
    const double dz = (a.Z - b.Z) / h.lengthZ, dn = (a.N - b.N) / h.lengthN;
    const double rho = std::exp(-0.5 * (dz * dz + dn * dn));
    double field = h.amplitude * h.amplitude * rho;
    if (h.massExponent != 0.0) field = sa.field * sb.field * field;
    const bool shared = h.parityShare != 0.0 && sameParities(a, b);
    return field + (shared ? h.parityShare * sa.noise * sb.noise * rho : 0.0);
}

std::vector<Scales> scalesOf(const Hyperparameters& h, const std::vector<Point>& x) {
    std::vector<Scales> w(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) w[i] = scalesAt(h, x[i]);
    return w;
}

// The lower triangle of K (without the noise), column by column in strips.
void fillKernel(const std::vector<Point>& x, const Hyperparameters& h, double* k, Workers* workers) {
    const std::size_t n = x.size();
    const std::vector<Scales> w = scalesOf(h, x);
    forEach(workers, stripCount(n), [&](std::size_t s) {
        const std::size_t first = s * kStrip, last = std::min(n, first + kStrip);
        for (std::size_t j = first; j < last; ++j) {
            for (std::size_t i = j; i < n; ++i) k[j * n + i] = scaledKernel(h, x[i], x[j], w[i], w[j]);
        }
    });
}

void notPositiveDefinite(int info) {
    throw std::invalid_argument("the covariance of the training nuclei is not positive definite (LAPACK dpotrf, "
                                "info " + std::to_string(info) + ")");
}

// K + diag((v sn)^2) (lower triangle, column-major) factorised in place.
std::vector<double> factorisedCovariance(const std::vector<Point>& x, const Hyperparameters& h, Workers* workers) {
    const std::size_t n = x.size();
    std::vector<double> k(n * n, 0.0);
    fillKernel(x, h, k.data(), workers);
    for (std::size_t j = 0; j < n; ++j) k[j * n + j] += whiteNoiseVariance(h, x[j]);
    const int info = choleskyFactor(k.data(), toInt(n), workers);
    if (info != 0) notPositiveDefinite(info);
    return k;
}

std::vector<double> solve(const std::vector<double>& chol, std::size_t n, std::vector<double> b) {
    const int in = toInt(n), one = 1;
    int info = 0;
    if (n > 0) dpotrs_("L", &in, &one, chol.data(), &in, b.data(), &in, &info, 1);
    if (info != 0) throw std::invalid_argument("LAPACK dpotrs failed, info " + std::to_string(info));
    return b;
}

double logDeterminant(const double* chol, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += std::log(chol[i * n + i]);
    return 2.0 * s;
}

double likelihood(const std::vector<double>& y, const std::vector<double>& alpha, const double* chol) {
    const std::size_t n = y.size();
    const double fit = std::inner_product(y.begin(), y.end(), alpha.begin(), 0.0);
    return -0.5 * fit - 0.5 * logDeterminant(chol, n) - 0.5 * static_cast<double>(n) * std::log(2.0 * kPi);
}

// The likelihood of one training set at any hyperparameters, its matrices
// allocated once and reused from one step of a search to the next: K, its
// factor (then the inverse) and L^-1.
class Likelihood {
public:
    Likelihood(const std::vector<Point>& x, const std::vector<double>& y, Workers* workers)
        : x_(x), y_(y), n_(x.size()), workers_(workers), k_(n_ * n_, 0.0), factor_(n_ * n_, 0.0) {
        toInt(n_);
    }

    // Factorises K + sn^2 I at h (nothing when it is the last h factorised);
    // false when it is not positive definite.
    bool factorise(const Hyperparameters& h) {
        if (factored_ && !inverted_ && same(h, h_)) return true;
        h_ = h;
        factored_ = inverted_ = false;
        fillKernel(x_, h, k_.data(), workers_);
        forEach(workers_, stripCount(n_), [&](std::size_t s) {
            const std::size_t first = s * kStrip, last = std::min(n_, first + kStrip);
            for (std::size_t j = first; j < last; ++j) {
                std::copy(k_.begin() + static_cast<long>(j * n_ + j), k_.begin() + static_cast<long>((j + 1) * n_),
                          factor_.begin() + static_cast<long>(j * n_ + j));
                factor_[j * n_ + j] += whiteNoiseVariance(h, x_[j]);
            }
        });
        ++factorisations_;
        if (choleskyFactor(factor_.data(), static_cast<int>(n_), workers_) != 0) return false;
        alpha_ = solve(factor_, n_, y_);
        value_ = likelihood(y_, alpha_, factor_.data());
        factored_ = true;
        return true;
    }

    double value() const { return value_; }
    int factorisations() const { return factorisations_; }
    // The gradient by f is wanted even at f = 0 (a search of the share).
    void wantSharedGradient() { sharedGradient_ = true; }

    // The gradient at the hyperparameters last factorised (which it uses up:
    // the factor becomes the inverse): by the logarithms of the amplitude,
    // the lengths and the noise, and by the exponents p and q.
    void gradient(double out[7]) {
        if (scratch_.empty()) scratch_.assign(n_ * n_, 0.0);
        inverseFromFactor(factor_.data(), static_cast<int>(n_), factor_.data(), scratch_.data(), workers_);
        inverted_ = true;
        // d log p / d theta = tr((alpha alpha^T - K^-1) dK/dtheta) / 2, over
        // the symmetric matrices: the diagonal once, each pair below it
        // twice; sums by strips of columns, added in the strips' order.
        const std::size_t strips = stripCount(n_);
        std::vector<std::array<double, 7>> part(strips);
        const Hyperparameters h = h_;
        const double* w = factor_.data();
        const double* k = k_.data();
        // d w(a) / dp = -log(A / A0) w(a): each element of the field's K
        // changes by -(log(Aa / A0) + log(Ab / A0)) times itself; the same
        // of q and the noise, on the diagonal.
        std::vector<double> logMass(n_);
        for (std::size_t i = 0; i < n_; ++i) logMass[i] = -std::log(massScale(1.0, x_[i]));
        const std::vector<Scales> scales = scalesOf(h, x_);
        // The shared part of the noise: f v(a) v(b) sn^2 rho, within a class.
        // It changes with the lengths as the field does, with log sn and q as
        // the noise does, and with f by v(a) v(b) sn^2 rho; the white part
        // (1 - f) (v sn)^2 by -(v sn)^2, so that the diagonal's sum does not.
        const bool shared = h.parityShare != 0.0 || sharedGradient_;
        forEach(workers_, strips, [&](std::size_t s) {
            const std::size_t first = s * kStrip, last = std::min(n_, first + kStrip);
            double gs = 0.0, gz = 0.0, gn = 0.0, gnoise = 0.0, gp = 0.0, gq = 0.0, gf = 0.0;
            for (std::size_t j = first; j < last; ++j) {
                for (std::size_t i = j; i < n_; ++i) {
                    const double a = (alpha_[i] * alpha_[j] - w[j * n_ + i]) * (i == j ? 0.5 : 1.0);
                    const double kij = k[j * n_ + i];
                    const double dz = (x_[i].Z - x_[j].Z) / h.lengthZ, dn = (x_[i].N - x_[j].N) / h.lengthN;
                    double field = kij;
                    if (shared && sameParities(x_[i], x_[j])) {
                        const double unit = scales[i].noise * scales[j].noise * std::exp(-0.5 * (dz * dz + dn * dn));
                        const double part = h.parityShare * unit;
                        field = kij - part;
                        gnoise += a * 2.0 * part;
                        gq -= a * (logMass[i] + logMass[j]) * part;
                        gf += a * (i == j ? 0.0 : unit);
                    }
                    gs += a * 2.0 * field;
                    gz += a * kij * dz * dz;
                    gn += a * kij * dn * dn;
                    gp -= a * (logMass[i] + logMass[j]) * field;
                    if (i == j) {
                        const double noise = whiteNoiseVariance(h, x_[i]);
                        gnoise += a * 2.0 * noise;
                        gq -= a * 2.0 * logMass[i] * noise;
                    }
                }
            }
            part[s] = {gs, gz, gn, gnoise, gp, gq, gf};
        });
        for (int q = 0; q < 7; ++q) out[q] = 0.0;
        for (const auto& p : part) {
            for (int q = 0; q < 7; ++q) out[q] += p[q];
        }
    }

private:
    static bool same(const Hyperparameters& a, const Hyperparameters& b) {
        return a.amplitude == b.amplitude && a.lengthZ == b.lengthZ && a.lengthN == b.lengthN && a.noise == b.noise &&
               a.massExponent == b.massExponent && a.noiseExponent == b.noiseExponent &&
               a.parityShare == b.parityShare;
    }
    const std::vector<Point>& x_;
    const std::vector<double>& y_;
    std::size_t n_;
    Workers* workers_;
    std::vector<double> k_, factor_, scratch_, alpha_;
    Hyperparameters h_;
    bool factored_ = false, inverted_ = false, sharedGradient_ = false;
    double value_ = 0.0;
    int factorisations_ = 0;
};

// The search space: the parameters searched (an index list into the seven:
// amplitude, lengthZ, lengthN, noise, p, q, f), each a logistic function of
// a free variable u between its bounds: the logarithm for the first four,
// the value itself for the exponents and the share.
struct Bounds {
    double lo[7], hi[7];
    std::vector<int> free;
    Hyperparameters held;  // the parameters not searched
};

constexpr double kExponentBound = 3.0;

double logistic(double u) { return 1.0 / (1.0 + std::exp(-u)); }

bool isLogarithm(int parameter) { return parameter < 4; }

double* parameterOf(Hyperparameters& h, int parameter) {
    double* p[7] = {&h.amplitude, &h.lengthZ, &h.lengthN, &h.noise, &h.massExponent, &h.noiseExponent,
                    &h.parityShare};
    return p[parameter];
}

Hyperparameters fromFree(const gsl_vector* u, const Bounds& b) {
    Hyperparameters h = b.held;
    for (std::size_t k = 0; k < b.free.size(); ++k) {
        const int i = b.free[k];
        const double t = b.lo[i] + (b.hi[i] - b.lo[i]) * logistic(gsl_vector_get(u, k));
        *parameterOf(h, i) = isLogarithm(i) ? std::exp(t) : t;
    }
    return h;
}

double toFreeLinear(double value, double lo, double hi) {
    double t = (value - lo) / (hi - lo);
    t = std::min(std::max(t, 1e-6), 1.0 - 1e-6);
    return std::log(t / (1.0 - t));
}

double toFree(double value, double lo, double hi) { return toFreeLinear(std::log(value), lo, hi); }

struct Problem {
    Likelihood* likelihood;
    Bounds bounds;
};

void evaluate(const gsl_vector* u, void* params, double* f, gsl_vector* g) {
    const Problem& p = *static_cast<const Problem*>(params);
    const Hyperparameters h = fromFree(u, p.bounds);
    double gradient[7];
    if (!p.likelihood->factorise(h)) {
        if (f) *f = GSL_POSINF;
        if (g) gsl_vector_set_zero(g);
        return;
    }
    if (f) *f = -p.likelihood->value();
    if (g) {
        p.likelihood->gradient(gradient);
        for (std::size_t k = 0; k < p.bounds.free.size(); ++k) {
            const int i = p.bounds.free[k];
            const double s = logistic(gsl_vector_get(u, k));
            gsl_vector_set(g, k, -gradient[i] * (p.bounds.hi[i] - p.bounds.lo[i]) * s * (1.0 - s));
        }
    }
}

double valueOnly(const gsl_vector* u, void* params) {
    double f = 0.0;
    evaluate(u, params, &f, nullptr);
    return f;
}
void gradientOnly(const gsl_vector* u, void* params, gsl_vector* g) { evaluate(u, params, nullptr, g); }
void both(const gsl_vector* u, void* params, double* f, gsl_vector* g) { evaluate(u, params, f, g); }

// The search over the parameters `free` from `start`.
TrainedHyperparameters search(const std::vector<Point>& x, const std::vector<double>& y, const Hyperparameters& start,
                              Workers* workers, const SearchObserver& observer, std::vector<int> free) {
    checkHyperparameters(start);
    if (x.size() != y.size()) throw std::invalid_argument("as many training values as points are needed");
    double mean = 0.0, spread = 0.0;
    for (const double v : y) mean += v / static_cast<double>(y.size());
    for (const double v : y) spread += (v - mean) * (v - mean) / static_cast<double>(y.size());
    const double sd = std::sqrt(spread);
    if (!(sd > 0.0)) throw std::invalid_argument("the training values do not vary: nothing to learn");
    Likelihood likelihood(x, y, workers);
    Problem problem{&likelihood, {}};
    const double lo[4] = {1e-3 * sd, 0.3, 0.3, 1e-3 * sd}, hi[4] = {100.0 * sd, 60.0, 60.0, 10.0 * sd};
    for (int i = 0; i < 4; ++i) {
        problem.bounds.lo[i] = std::log(lo[i]);
        problem.bounds.hi[i] = std::log(hi[i]);
    }
    for (int i = 4; i < 6; ++i) {
        problem.bounds.lo[i] = -kExponentBound;
        problem.bounds.hi[i] = kExponentBound;
    }
    problem.bounds.lo[6] = 0.0;
    problem.bounds.hi[6] = kMaximumParityShare;
    if (std::find(free.begin(), free.end(), 6) != free.end()) likelihood.wantSharedGradient();
    problem.bounds.free = std::move(free);
    problem.bounds.held = start;
    const std::size_t count = problem.bounds.free.size();
    gsl_multimin_function_fdf fdf;
    fdf.n = count;
    fdf.f = valueOnly;
    fdf.df = gradientOnly;
    fdf.fdf = both;
    fdf.params = &problem;
    std::unique_ptr<gsl_vector, void (*)(gsl_vector*)> u(gsl_vector_alloc(count), gsl_vector_free);
    for (std::size_t k = 0; k < count; ++k) {
        const int i = problem.bounds.free[k];
        Hyperparameters copy = start;
        const double v = *parameterOf(copy, i);
        gsl_vector_set(u.get(), k,
                       isLogarithm(i) ? toFree(v, problem.bounds.lo[i], problem.bounds.hi[i])
                                      : toFreeLinear(v, problem.bounds.lo[i], problem.bounds.hi[i]));
    }
    std::unique_ptr<gsl_multimin_fdfminimizer, void (*)(gsl_multimin_fdfminimizer*)> m(
        gsl_multimin_fdfminimizer_alloc(gsl_multimin_fdfminimizer_vector_bfgs2, count), gsl_multimin_fdfminimizer_free);
    // GSL's default handler aborts; its status codes are checked here.
    static std::once_flag errorHandlerOff;
    std::call_once(errorHandlerOff, [] { gsl_set_error_handler_off(); });
    const int set = gsl_multimin_fdfminimizer_set(m.get(), &fdf, u.get(), kFirstStep, kLineTolerance);
    TrainedHyperparameters out;
    if (set != GSL_SUCCESS || !std::isfinite(m->f)) {
        throw std::invalid_argument("the marginal likelihood cannot be evaluated at the starting hyperparameters");
    }
    int status = GSL_CONTINUE;
    for (out.iterations = 0; out.iterations < kMaximumSteps && status == GSL_CONTINUE;) {
        if (gsl_multimin_fdfminimizer_iterate(m.get()) != GSL_SUCCESS) break;  // no further progress
        ++out.iterations;
        status = gsl_multimin_test_gradient(m->gradient, kGradientTolerance * (1.0 + std::fabs(m->f)));
        if (observer) observer({out.iterations, likelihood.factorisations(), -m->f, fromFree(m->x, problem.bounds)});
    }
    out.h = fromFree(m->x, problem.bounds);
    out.logMarginalLikelihood = -m->f;
    out.factorisations = likelihood.factorisations();
    return out;
}

}  // namespace

double massScale(double exponent, const Point& a) {
    if (exponent == 0.0) return 1.0;  // exactly: a stationary process as before the scale
    return std::pow(std::max(1.0, a.Z + a.N) / kScaleMass, -exponent);
}

double kernel(const Hyperparameters& h, const Point& a, const Point& b) {
    return scaledKernel(h, a, b, scalesAt(h, a), scalesAt(h, b));
}

// (v sn)^2 to the bit when f = 0.
double whiteNoiseVariance(const Hyperparameters& h, const Point& a) {
    const double s = massScale(h.noiseExponent, a) * h.noise;
    return (1.0 - h.parityShare) * s * s;
}

double Posterior::covariance(std::size_t i, std::size_t j) const {
    double c = kernel(h_, at_[i], at_[j]);
    const double* a = v_.data() + i * n_;
    const double* b = v_.data() + j * n_;
    for (std::size_t k = 0; k < n_; ++k) c -= a[k] * b[k];
    return c;
}

GaussianProcess::GaussianProcess(std::vector<Point> x, std::vector<double> y, const Hyperparameters& h,
                                 Workers* workers)
    : x_(std::move(x)), y_(std::move(y)), h_(h), workers_(workers) {
    if (x_.size() != y_.size()) throw std::invalid_argument("as many training values as points are needed");
    checkHyperparameters(h_);
    chol_ = factorisedCovariance(x_, h_, workers_);
    alpha_ = solve(chol_, x_.size(), y_);
}

double GaussianProcess::logMarginalLikelihood() const { return likelihood(y_, alpha_, chol_.data()); }

Posterior GaussianProcess::predict(const std::vector<Point>& at) const {
    Posterior p;
    predict(at, p);
    return p;
}

void GaussianProcess::predict(const std::vector<Point>& at, Posterior& p) const {
    const std::size_t n = x_.size(), m = at.size();
    p.h_ = h_;
    p.at_ = at;
    p.n_ = n;
    p.v_.resize(n * m);  // every value written below
    p.mean.assign(m, 0.0);
    p.variance.assign(m, 0.0);
    p.scale.resize(m);
    for (std::size_t j = 0; j < m; ++j) p.scale[j] = massScale(h_.massExponent, at[j]);
    const int in = toInt(n);
    const std::vector<Scales> w = scalesOf(h_, x_);
    // k(X, at) and the mean, then V = L^-1 k(X, at) (one triangular solve
    // of many right-hand sides a strip), then the variance: each column on
    // its own, whatever thread makes it.
    forEach(workers_, stripCount(m), [&](std::size_t s) {
        const std::size_t first = s * kStrip, last = std::min(m, first + kStrip);
        for (std::size_t j = first; j < last; ++j) {
            double* v = p.v_.data() + j * n;
            const Scales sj = scalesAt(h_, at[j]);
            for (std::size_t i = 0; i < n; ++i) v[i] = scaledKernel(h_, x_[i], at[j], w[i], sj);
            p.mean[j] = std::inner_product(alpha_.begin(), alpha_.end(), v, 0.0);
        }
        if (n > 0) lowerSolve(chol_.data(), in, p.v_.data() + first * n, static_cast<int>(last - first), nullptr);
        for (std::size_t j = first; j < last; ++j) p.variance[j] = std::max(0.0, p.covariance(j, j));
    });
}

GaussianProcess::LeaveOneOut GaussianProcess::leaveOneOut() const {
    const std::size_t n = x_.size();
    std::vector<double> w(n * n, 0.0), scratch(n * n, 0.0);
    inverseFromFactor(chol_.data(), toInt(n), w.data(), scratch.data(), workers_);
    LeaveOneOut r;
    r.mean.resize(n);
    r.variance.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = w[i * n + i];
        r.mean[i] = y_[i] - alpha_[i] / d;
        r.variance[i] = 1.0 / d;
    }
    return r;
}

LikelihoodAndGradient logMarginalLikelihoodGradient(const std::vector<Point>& x, const std::vector<double>& y,
                                                    const Hyperparameters& h, Workers* workers) {
    checkHyperparameters(h);
    if (x.size() != y.size()) throw std::invalid_argument("as many training values as points are needed");
    Likelihood l(x, y, workers);
    l.wantSharedGradient();
    if (!l.factorise(h)) notPositiveDefinite(1);
    LikelihoodAndGradient r;
    r.value = l.value();
    l.gradient(r.gradient);
    return r;
}

TrainedHyperparameters maximiseMarginalLikelihood(const std::vector<Point>& x, const std::vector<double>& y,
                                                  const Hyperparameters& start, Workers* workers,
                                                  const SearchObserver& observer, bool fitExponents) {
    std::vector<int> free = {0, 1, 2, 3};
    if (fitExponents) free.insert(free.end(), {4, 5});
    return search(x, y, start, workers, observer, free);
}

TrainedHyperparameters maximiseNoiseStructure(const std::vector<Point>& x, const std::vector<double>& y,
                                              const Hyperparameters& start, Workers* workers,
                                              const SearchObserver& observer) {
    return search(x, y, start, workers, observer, {3, 5, 6});
}

}  // namespace emass::correction

#include "correction/gaussian_process.hpp"

#include <gsl/gsl_multimin.h>
#include <gsl/gsl_errno.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, double* b,
             const int* ldb, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t, std::size_t,
            std::size_t, std::size_t);
}

namespace emass::correction {
namespace {

constexpr double kPi = 3.14159265358979323846;

void checkHyperparameters(const Hyperparameters& h) {
    for (const double v : {h.amplitude, h.lengthZ, h.lengthN, h.noise}) {
        if (!(v > 0.0) || !std::isfinite(v)) {
            throw std::invalid_argument("a hyperparameter is not a positive finite number");
        }
    }
}

int toInt(std::size_t n) {
    if (n > 46000) throw std::invalid_argument("too many training nuclei for a dense covariance (at most 46000)");
    return static_cast<int>(n);
}

// K + sn^2 I (lower triangle, column-major) factorised in place.
std::vector<double> factorisedCovariance(const std::vector<Point>& x, const Hyperparameters& h) {
    const std::size_t n = x.size();
    std::vector<double> k(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = j; i < n; ++i) k[j * n + i] = kernel(h, x[i], x[j]);
        k[j * n + j] += h.noise * h.noise;
    }
    const int in = toInt(n);
    int info = 0;
    if (n > 0) dpotrf_("L", &in, k.data(), &in, &info, 1);
    if (info != 0) {
        throw std::invalid_argument("the covariance of the training nuclei is not positive definite (LAPACK dpotrf, "
                                    "info " + std::to_string(info) + ")");
    }
    return k;
}

std::vector<double> solve(const std::vector<double>& chol, std::size_t n, std::vector<double> b) {
    const int in = toInt(n), one = 1;
    int info = 0;
    if (n > 0) dpotrs_("L", &in, &one, chol.data(), &in, b.data(), &in, &info, 1);
    if (info != 0) throw std::invalid_argument("LAPACK dpotrs failed, info " + std::to_string(info));
    return b;
}

// (K + sn^2 I)^-1 from its factor, both triangles filled.
std::vector<double> inverse(std::vector<double> chol, std::size_t n) {
    const int in = toInt(n);
    int info = 0;
    if (n > 0) dpotri_("L", &in, chol.data(), &in, &info, 1);
    if (info != 0) throw std::invalid_argument("LAPACK dpotri failed, info " + std::to_string(info));
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = j + 1; i < n; ++i) chol[i * n + j] = chol[j * n + i];
    }
    return chol;
}

double logDeterminant(const std::vector<double>& chol, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += std::log(chol[i * n + i]);
    return 2.0 * s;
}

double likelihood(const std::vector<double>& y, const std::vector<double>& alpha, const std::vector<double>& chol) {
    const std::size_t n = y.size();
    const double fit = std::inner_product(y.begin(), y.end(), alpha.begin(), 0.0);
    return -0.5 * fit - 0.5 * logDeterminant(chol, n) - 0.5 * static_cast<double>(n) * std::log(2.0 * kPi);
}

// The search space: each hyperparameter's logarithm is a logistic function
// of a free variable u between the logarithms of its bounds.
struct Bounds {
    double lo[4], hi[4];  // logarithms
};

double logistic(double u) { return 1.0 / (1.0 + std::exp(-u)); }

Hyperparameters fromFree(const gsl_vector* u, const Bounds& b) {
    double p[4];
    for (int i = 0; i < 4; ++i) p[i] = std::exp(b.lo[i] + (b.hi[i] - b.lo[i]) * logistic(gsl_vector_get(u, i)));
    return {p[0], p[1], p[2], p[3]};
}

double toFree(double value, double lo, double hi) {
    double t = (std::log(value) - lo) / (hi - lo);
    t = std::min(std::max(t, 1e-6), 1.0 - 1e-6);
    return std::log(t / (1.0 - t));
}

struct Problem {
    const std::vector<Point>* x;
    const std::vector<double>* y;
    Bounds bounds;
};

void evaluate(const gsl_vector* u, void* params, double* f, gsl_vector* g) {
    const Problem& p = *static_cast<const Problem*>(params);
    const Hyperparameters h = fromFree(u, p.bounds);
    LikelihoodAndGradient r;
    try {
        r = logMarginalLikelihoodGradient(*p.x, *p.y, h);
    } catch (const std::invalid_argument&) {
        if (f) *f = GSL_POSINF;
        if (g) gsl_vector_set_zero(g);
        return;
    }
    if (f) *f = -r.value;
    if (g) {
        for (int i = 0; i < 4; ++i) {
            const double s = logistic(gsl_vector_get(u, i));
            gsl_vector_set(g, i, -r.gradient[i] * (p.bounds.hi[i] - p.bounds.lo[i]) * s * (1.0 - s));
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

}  // namespace

double kernel(const Hyperparameters& h, const Point& a, const Point& b) {
    const double dz = (a.Z - b.Z) / h.lengthZ, dn = (a.N - b.N) / h.lengthN;
    return h.amplitude * h.amplitude * std::exp(-0.5 * (dz * dz + dn * dn));
}

double Posterior::covariance(std::size_t i, std::size_t j) const {
    double c = kernel(h_, at_[i], at_[j]);
    const double* a = v_.data() + i * n_;
    const double* b = v_.data() + j * n_;
    for (std::size_t k = 0; k < n_; ++k) c -= a[k] * b[k];
    return c;
}

GaussianProcess::GaussianProcess(std::vector<Point> x, std::vector<double> y, const Hyperparameters& h)
    : x_(std::move(x)), y_(std::move(y)), h_(h) {
    if (x_.size() != y_.size()) throw std::invalid_argument("as many training values as points are needed");
    checkHyperparameters(h_);
    chol_ = factorisedCovariance(x_, h_);
    alpha_ = solve(chol_, x_.size(), y_);
}

double GaussianProcess::logMarginalLikelihood() const { return likelihood(y_, alpha_, chol_); }

Posterior GaussianProcess::predict(const std::vector<Point>& at) const {
    const std::size_t n = x_.size(), m = at.size();
    Posterior p;
    p.h_ = h_;
    p.at_ = at;
    p.n_ = n;
    p.v_.assign(n * m, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t i = 0; i < n; ++i) p.v_[j * n + i] = kernel(h_, x_[i], at[j]);
    }
    p.mean.assign(m, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
        p.mean[j] = std::inner_product(alpha_.begin(), alpha_.end(), p.v_.begin() + static_cast<long>(j * n), 0.0);
    }
    if (n > 0 && m > 0) {
        const int in = toInt(n), im = static_cast<int>(m);
        const double one = 1.0;
        dtrsm_("L", "L", "N", "N", &in, &im, &one, chol_.data(), &in, p.v_.data(), &in, 1, 1, 1, 1);
    }
    p.variance.resize(m);
    for (std::size_t j = 0; j < m; ++j) p.variance[j] = std::max(0.0, p.covariance(j, j));
    return p;
}

GaussianProcess::LeaveOneOut GaussianProcess::leaveOneOut() const {
    const std::size_t n = x_.size();
    const std::vector<double> w = inverse(chol_, n);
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
                                                    const Hyperparameters& h) {
    checkHyperparameters(h);
    const std::size_t n = x.size();
    const std::vector<double> chol = factorisedCovariance(x, h);
    const std::vector<double> alpha = solve(chol, n, y);
    LikelihoodAndGradient r;
    r.value = likelihood(y, alpha, chol);
    const std::vector<double> w = inverse(chol, n);
    // d log p / d theta = tr((alpha alpha^T - K^-1) dK/dtheta) / 2, over the
    // symmetric matrices: the diagonal once, each pair below it twice.
    double gs = 0.0, gz = 0.0, gn = 0.0, gnoise = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = j; i < n; ++i) {
            const double a = (alpha[i] * alpha[j] - w[j * n + i]) * (i == j ? 0.5 : 1.0);
            const double k = kernel(h, x[i], x[j]);
            const double dz = (x[i].Z - x[j].Z) / h.lengthZ, dn = (x[i].N - x[j].N) / h.lengthN;
            gs += a * 2.0 * k;
            gz += a * k * dz * dz;
            gn += a * k * dn * dn;
            if (i == j) gnoise += a * 2.0 * h.noise * h.noise;
        }
    }
    r.gradient[0] = gs;
    r.gradient[1] = gz;
    r.gradient[2] = gn;
    r.gradient[3] = gnoise;
    return r;
}

TrainedHyperparameters maximiseMarginalLikelihood(const std::vector<Point>& x, const std::vector<double>& y,
                                                  const Hyperparameters& start) {
    checkHyperparameters(start);
    double mean = 0.0, spread = 0.0;
    for (const double v : y) mean += v / static_cast<double>(y.size());
    for (const double v : y) spread += (v - mean) * (v - mean) / static_cast<double>(y.size());
    const double sd = std::sqrt(spread);
    if (!(sd > 0.0)) throw std::invalid_argument("the training values do not vary: nothing to learn");
    Problem problem{&x, &y, {}};
    const double lo[4] = {1e-3 * sd, 0.3, 0.3, 1e-3 * sd}, hi[4] = {100.0 * sd, 60.0, 60.0, 10.0 * sd};
    for (int i = 0; i < 4; ++i) {
        problem.bounds.lo[i] = std::log(lo[i]);
        problem.bounds.hi[i] = std::log(hi[i]);
    }
    gsl_multimin_function_fdf fdf;
    fdf.n = 4;
    fdf.f = valueOnly;
    fdf.df = gradientOnly;
    fdf.fdf = both;
    fdf.params = &problem;
    gsl_vector* u = gsl_vector_alloc(4);
    const double s[4] = {start.amplitude, start.lengthZ, start.lengthN, start.noise};
    for (int i = 0; i < 4; ++i) gsl_vector_set(u, i, toFree(s[i], problem.bounds.lo[i], problem.bounds.hi[i]));
    gsl_multimin_fdfminimizer* m = gsl_multimin_fdfminimizer_alloc(gsl_multimin_fdfminimizer_vector_bfgs2, 4);
    // GSL's default handler aborts; its status codes are checked here.
    static std::once_flag errorHandlerOff;
    std::call_once(errorHandlerOff, [] { gsl_set_error_handler_off(); });
    const int set = gsl_multimin_fdfminimizer_set(m, &fdf, u, 0.1, 0.1);
    TrainedHyperparameters out;
    if (set != GSL_SUCCESS || !std::isfinite(m->f)) {
        gsl_multimin_fdfminimizer_free(m);
        gsl_vector_free(u);
        throw std::invalid_argument("the marginal likelihood cannot be evaluated at the starting hyperparameters");
    }
    int status = GSL_CONTINUE;
    for (out.iterations = 0; out.iterations < 200 && status == GSL_CONTINUE; ++out.iterations) {
        if (gsl_multimin_fdfminimizer_iterate(m) != GSL_SUCCESS) break;  // no further progress
        status = gsl_multimin_test_gradient(m->gradient, 1e-4 * (1.0 + std::fabs(m->f)));
    }
    out.h = fromFree(m->x, problem.bounds);
    out.logMarginalLikelihood = -m->f;
    gsl_multimin_fdfminimizer_free(m);
    gsl_vector_free(u);
    return out;
}

}  // namespace emass::correction

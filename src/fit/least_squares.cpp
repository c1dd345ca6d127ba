#include "fit/least_squares.hpp"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "energy/total_energy.hpp"
#include "fit/fit_parameters.hpp"

namespace emass::fit {
namespace {

// What the derivatives of one nucleus's energy need that does not change
// with the parameters. The energy is ELD times the four deformation factors
// 1 + k_j beta_j^2 plus c1 S + |I| M, where ELD is linear in av, as, ac,
// apair and csym, and in csym * kappa, and each k_j is linear in g1 and g2.
// Every coefficient is taken from energyFromParts itself, at unit values of
// one parameter (and for k_j at a shape with beta_j alone), so that they
// are those of the energy whatever its constants.
struct RowTerms {
    double volume, surface, coulomb, pairing;  // dELD/dav, das, dac, dapair
    double symmetry;                            // dELD/dcsym at kappa = 0
    double symmetryKappa;                       // d2ELD/dcsym dkappa
    std::array<double, 4> g1Part, g2Part;       // dk_j/dg1 * beta_j^2, dk_j/dg2 * beta_j^2
};

RowTerms rowTerms(const NucleusDetails& d, double ZCOUL) {
    const auto at = [&](auto set, const std::array<double, 4>& beta) {
        ModelParameters u;
        u.ZCOUL = ZCOUL;
        set(u);
        return energyFromParts(u, d.A, d.Z, beta[0], beta[1], beta[2], beta[3], 0.0, 0.0);
    };
    const std::array<double, 4> sphere = {0.0, 0.0, 0.0, 0.0};
    const auto eld = [&](auto set) { return at(set, sphere).ELD; };
    RowTerms t;
    t.volume = eld([](ModelParameters& u) { u.av = 1.0; });
    t.surface = eld([](ModelParameters& u) { u.as = 1.0; });
    t.coulomb = eld([](ModelParameters& u) { u.ac = 1.0; });
    t.pairing = eld([](ModelParameters& u) { u.apair = 1.0; });
    t.symmetry = eld([](ModelParameters& u) { u.csym = 1.0; });
    t.symmetryKappa = eld([](ModelParameters& u) { u.csym = 1.0; u.kappa = 1.0; }) - t.symmetry;
    // The factor of beta_j alone at g1 = 1 (or g2 = 1) is 1 + dk_j/dg beta_j^2,
    // with beta2 held to its bound as the energy holds it.
    const std::array<double, 4> beta = {d.beta2, d.beta3, d.beta4, d.beta6};
    for (std::size_t j = 0; j < 4; ++j) {
        std::array<double, 4> alone = sphere;
        alone[j] = beta[j];
        t.g1Part[j] = at([](ModelParameters& u) { u.g1 = 1.0; }, alone).stiffness - 1.0;
        t.g2Part[j] = at([](ModelParameters& u) { u.g2 = 1.0; }, alone).stiffness - 1.0;
    }
    return t;
}

// The nine derivatives at `p`; ELD is the macroscopic energy at `p`.
std::array<double, kFitParameterCount> gradient(const ModelParameters& p, const NucleusDetails& d,
                                                const RowTerms& t, double ELD) {
    std::array<double, 4> factor;
    for (int j = 0; j < 4; ++j) factor[j] = 1.0 + p.g1 * t.g1Part[j] + p.g2 * t.g2Part[j];
    double F = 1.0;
    for (double f : factor) F *= f;
    // d F / d g: the sum over the factors of the derivative of one times the others.
    double dg1 = 0.0, dg2 = 0.0;
    for (int j = 0; j < 4; ++j) {
        double others = 1.0;
        for (int k = 0; k < 4; ++k) {
            if (k != j) others *= factor[k];
        }
        dg1 += t.g1Part[j] * others;
        dg2 += t.g2Part[j] * others;
    }
    return {t.volume * F,
            t.surface * F,
            t.coulomb * F,
            (t.symmetry + p.kappa * t.symmetryKappa) * F,
            p.csym * t.symmetryKappa * F,
            t.pairing * F,
            ELD * dg1,
            ELD * dg2,
            d.S};
}

double energyAt(const ModelParameters& p, const NucleusDetails& d) {
    return energyFromParts(p, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M).energy;
}

// A Gaussian prior on the free parameter at `k` (index into Problem::free).
struct PriorRow {
    std::size_t k;
    double centre, weight;  // weight: priorScale / width
};

struct Problem {
    const std::vector<FitObservation>& observations;
    const std::vector<RowTerms>& terms;
    const std::vector<int>& free;
    ModelParameters base;
    std::vector<PriorRow> priors;  // rows after those of the observations

    ModelParameters at(const gsl_vector* x) const {
        ModelParameters p = base;
        for (std::size_t k = 0; k < free.size(); ++k) setFitParameter(p, free[k], gsl_vector_get(x, k));
        return p;
    }
};

int residuals(const gsl_vector* x, void* data, gsl_vector* f) {
    const Problem& pr = *static_cast<const Problem*>(data);
    const ModelParameters p = pr.at(x);
    for (std::size_t i = 0; i < pr.observations.size(); ++i) {
        const FitObservation& o = pr.observations[i];
        gsl_vector_set(f, i, (energyAt(p, o.parts) - o.Eexp) / o.sigma);
    }
    const std::size_t n = pr.observations.size();
    for (std::size_t j = 0; j < pr.priors.size(); ++j) {
        const PriorRow& q = pr.priors[j];
        gsl_vector_set(f, n + j, (gsl_vector_get(x, q.k) - q.centre) * q.weight);
    }
    return GSL_SUCCESS;
}

int jacobian(const gsl_vector* x, void* data, gsl_matrix* J) {
    const Problem& pr = *static_cast<const Problem*>(data);
    const ModelParameters p = pr.at(x);
    for (std::size_t i = 0; i < pr.observations.size(); ++i) {
        const FitObservation& o = pr.observations[i];
        const double ELD = energyFromParts(p, o.parts.A, o.parts.Z, o.parts.beta2, o.parts.beta3, o.parts.beta4,
                                           o.parts.beta6, o.parts.S, o.parts.M)
                               .ELD;
        const std::array<double, kFitParameterCount> g = gradient(p, o.parts, pr.terms[i], ELD);
        for (std::size_t k = 0; k < pr.free.size(); ++k) gsl_matrix_set(J, i, k, g[pr.free[k]] / o.sigma);
    }
    const std::size_t n = pr.observations.size();
    for (std::size_t j = 0; j < pr.priors.size(); ++j) {
        for (std::size_t k = 0; k < pr.free.size(); ++k) gsl_matrix_set(J, n + j, k, 0.0);
        gsl_matrix_set(J, n + j, pr.priors[j].k, pr.priors[j].weight);
    }
    return GSL_SUCCESS;
}

struct VectorFree {
    void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct MatrixFree {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct WorkspaceFree {
    void operator()(gsl_multifit_nlinear_workspace* w) const { gsl_multifit_nlinear_free(w); }
};
using Vector = std::unique_ptr<gsl_vector, VectorFree>;
using Matrix = std::unique_ptr<gsl_matrix, MatrixFree>;

Vector vector(std::size_t n) {
    Vector v(gsl_vector_alloc(n));
    if (!v) throw std::bad_alloc();
    return v;
}
Matrix matrix(std::size_t n, std::size_t m) {
    Matrix a(gsl_matrix_alloc(n, m));
    if (!a) throw std::bad_alloc();
    return a;
}

std::string names(const std::vector<int>& free, const std::vector<std::size_t>& which) {
    std::string s;
    for (std::size_t k = 0; k < which.size(); ++k) {
        if (k > 0) s += k + 1 == which.size() ? " and " : ", ";
        s += kFitParameterNames[free[which[k]]];
    }
    return s;
}

// Refuses a Jacobian whose columns are zero or (nearly) dependent: those
// parameters are not fixed by the data.
// Returns the condition number of J, its columns scaled to unit length.
// Only the first `rows` rows (the deviations of the nuclei) are looked at.
double checkDetermined(const gsl_matrix* J, std::size_t rows, const std::vector<int>& free,
                       const FitControls& controls, const char* where) {
    const std::size_t n = rows, p = J->size2;
    Matrix scaled = matrix(n, p);
    gsl_matrix_const_view data = gsl_matrix_const_submatrix(J, 0, 0, n, p);
    gsl_matrix_memcpy(scaled.get(), &data.matrix);
    for (std::size_t k = 0; k < p; ++k) {
        gsl_vector_view c = gsl_matrix_column(scaled.get(), k);
        const double norm = gsl_blas_dnrm2(&c.vector);
        if (!std::isfinite(norm)) {
            throw FitError(std::string("the derivatives of the energies with respect to ") +
                           std::string(kFitParameterNames[free[k]]) + " are not numbers " + where);
        }
        if (norm == 0.0) {
            throw FitError(std::string("no energy of the fitted nuclei depends on ") +
                           std::string(kFitParameterNames[free[k]]) + " " + where +
                           ", so the data cannot fix it; leave it out of --free");
        }
        gsl_vector_scale(&c.vector, 1.0 / norm);
    }
    Matrix V = matrix(p, p);
    Vector s = vector(p), work = vector(p);
    gsl_linalg_SV_decomp(scaled.get(), V.get(), s.get(), work.get());
    const double largest = gsl_vector_get(s.get(), 0);
    const double smallest = gsl_vector_get(s.get(), p - 1);
    if (smallest <= controls.singularRatio * largest) {
        // The parameters that take part in the combination the data leave free.
        std::vector<std::size_t> involved;
        for (std::size_t k = 0; k < p; ++k) {
            if (std::abs(gsl_matrix_get(V.get(), k, p - 1)) > 0.05) involved.push_back(k);
        }
        throw FitError("the data cannot tell apart " + names(free, involved) + " " + where +
                       ": a combination of them leaves every energy unchanged; fix one of them (leave it out of "
                       "--free) or fit more varied nuclei");
    }
    return largest / smallest;
}

double rms(const std::vector<double>& r) {
    double sum = 0.0;
    for (double v : r) sum += v * v;
    return r.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(r.size()));
}

std::vector<double> deviations(const std::vector<FitObservation>& obs, const ModelParameters& p) {
    std::vector<double> r(obs.size());
    for (std::size_t i = 0; i < obs.size(); ++i) r[i] = energyAt(p, obs[i].parts) - obs[i].Eexp;
    return r;
}

double chi2(const std::vector<FitObservation>& obs, const std::vector<double>& deviation) {
    double sum = 0.0;
    for (std::size_t i = 0; i < obs.size(); ++i) {
        const double w = deviation[i] / obs[i].sigma;
        sum += w * w;
    }
    return sum;
}

}  // namespace

std::vector<double> energyGradient(const ModelParameters& p, const NucleusDetails& d) {
    const RowTerms t = rowTerms(d, p.ZCOUL);
    const double ELD = energyFromParts(p, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M).ELD;
    const std::array<double, kFitParameterCount> g = gradient(p, d, t, ELD);
    return std::vector<double>(g.begin(), g.end());
}

namespace {

// Refuses what no fit can take: no free parameter, no more nuclei than
// parameters, uncertainties that are not positive, energies that are not numbers.
void checkObservations(const std::vector<FitObservation>& observations, std::size_t p) {
    const std::size_t n = observations.size();
    if (p == 0) throw FitError("no parameter is free");
    if (n <= p) {
        throw FitError("the fit of " + std::to_string(p) + " parameters needs more than " + std::to_string(p) +
                       " nuclei; it has " + std::to_string(n));
    }
    for (const FitObservation& o : observations) {
        if (!(o.sigma > 0.0) || !std::isfinite(o.sigma)) {
            throw FitError("the uncertainty of A = " + std::to_string(static_cast<long long>(o.parts.A)) +
                           ", Z = " + std::to_string(static_cast<long long>(o.parts.Z)) +
                           " is not a positive number");
        }
        if (!std::isfinite(o.Eexp)) throw FitError("an experimental energy is not a number");
    }
}

// The rows of the Gaussian priors of FitControls on the free parameters
// (none without widths).
std::vector<PriorRow> priorRows(const std::vector<FitObservation>& observations, const ModelParameters& start,
                                const std::vector<int>& free, const FitControls& controls) {
    std::vector<PriorRow> rows;
    if (controls.priorWidths.empty()) return rows;
    if (controls.priorWidths.size() != static_cast<std::size_t>(kFitParameterCount) ||
        !(controls.priorScale >= 0.0) || !std::isfinite(controls.priorScale)) {
        throw FitError("the priors need a width for each of the nine parameters and a scale of 0 or more");
    }
    // Scale 0: the size of the deviations the data leave, from the fit
    // without the priors (its residual variance).
    double scale = controls.priorScale;
    if (!(scale > 0.0)) {
        FitControls plain = controls;
        plain.priorWidths.clear();
        scale = std::sqrt(fitParameters(observations, start, free, plain).residualVariance);
        if (!(scale > 0.0)) scale = 1e-6;  // the data met exactly: the priors hardly matter
    }
    for (std::size_t k = 0; k < free.size(); ++k) {
        const double width = controls.priorWidths[static_cast<std::size_t>(free[k])];
        if (!(width >= 0.0) || !std::isfinite(width)) {
            throw FitError("the prior width of " + std::string(kFitParameterNames[free[k]]) +
                           " is not a number of 0 or more");
        }
        if (width > 0.0) rows.push_back({k, fitParameterValue(start, free[k]), scale / width});
    }
    return rows;
}

// Where the least squares end: the parameters (as the solver's vector too),
// their deviations and chi-square.
struct Minimum {
    ModelParameters fitted;
    Vector x;
    std::vector<double> after;
    double chi2 = 0.0;
};

// Minimises the sum of squares of `problem` (`rows` rows) from `x`; the
// iterations and the reason it stopped go into `result`, whose deviations
// at the start are set. Ends at the start when no step lowers the sum.
Minimum minimise(Problem& problem, const gsl_vector* x, std::size_t rows, const FitControls& controls,
                 FitResult& result) {
    const std::size_t p = problem.free.size();
    gsl_multifit_nlinear_fdf fdf;
    fdf.f = residuals;
    fdf.df = jacobian;
    fdf.fvv = nullptr;
    fdf.n = rows;
    fdf.p = p;
    fdf.params = &problem;
    gsl_multifit_nlinear_parameters parameters = gsl_multifit_nlinear_default_parameters();
    std::unique_ptr<gsl_multifit_nlinear_workspace, WorkspaceFree> w(
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, rows, p));
    if (!w) throw std::bad_alloc();
    if (gsl_multifit_nlinear_init(x, &fdf, w.get()) != GSL_SUCCESS) {
        throw FitError("the least-squares solver cannot start from this set");
    }
    int info = 0;
    const int status = gsl_multifit_nlinear_driver(static_cast<std::size_t>(controls.maxIterations), controls.xtol,
                                                   controls.gtol, 0.0, nullptr, nullptr, &info, w.get());
    result.iterations = static_cast<int>(gsl_multifit_nlinear_niter(w.get()));
    if (status == GSL_SUCCESS) {
        result.stopReason = info == 1 ? "the step fell below the tolerance" : "the gradient fell below the tolerance";
    } else if (status == GSL_ENOPROG || (status == GSL_EMAXITER && info == GSL_ENOPROG)) {
        // No step lowers the sum (the driver says so as "no progress in its
        // first iteration" when the start is already the minimum): the
        // minimum to the precision of the arithmetic.
        result.stopReason = "no step lowers the sum of squares further";
    } else if (status == GSL_EMAXITER) {
        throw FitError("the minimisation did not end within " + std::to_string(controls.maxIterations) +
                       " iterations");
    } else {
        throw FitError(std::string("the least-squares solver failed: ") + gsl_strerror(status));
    }

    const gsl_vector* solution = gsl_multifit_nlinear_position(w.get());
    Minimum m{problem.at(solution), vector(p), {}, 0.0};
    m.after = deviations(problem.observations, m.fitted);
    m.chi2 = chi2(problem.observations, m.after);
    if (!std::isfinite(m.chi2)) throw FitError("the energies at the fitted set are not all numbers");
    // A least-squares step is taken only when it lowers the sum; should the
    // solver still end higher, the start stands.
    gsl_vector_memcpy(m.x.get(), solution);
    if (m.chi2 > result.chi2Before) {
        m.fitted = result.start;
        m.after = result.residualsBefore;
        m.chi2 = result.chi2Before;
        gsl_vector_memcpy(m.x.get(), x);
    }
    return m;
}

// The covariance of the free parameters from the Jacobian J at the fitted
// set, scaled by the residual variance, their standard errors and their
// correlations.
void setCovariance(const gsl_matrix* J, FitResult& result) {
    const std::size_t p = J->size2;
    Matrix covar = matrix(p, p);
    if (gsl_multifit_nlinear_covar(J, 0.0, covar.get()) != GSL_SUCCESS) {
        throw FitError("the covariance of the fitted parameters cannot be formed");
    }
    result.covariance.assign(p, std::vector<double>(p));
    result.correlation.assign(p, std::vector<double>(p));
    result.errors.resize(p);
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b) {
            // Symmetric by construction; the mean of the two halves keeps it
            // symmetric to the last digit.
            const double c = 0.5 * (gsl_matrix_get(covar.get(), a, b) + gsl_matrix_get(covar.get(), b, a));
            result.covariance[a][b] = c * result.residualVariance;
        }
    }
    for (std::size_t a = 0; a < p; ++a) result.errors[a] = std::sqrt(result.covariance[a][a]);
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b) {
            const double d = result.errors[a] * result.errors[b];
            result.correlation[a][b] = a == b ? 1.0 : (d > 0.0 ? result.covariance[a][b] / d : 0.0);
        }
    }
}

}  // namespace

FitResult fitParameters(const std::vector<FitObservation>& observations, const ModelParameters& start,
                        const std::vector<int>& free, const FitControls& controls) {
    // GSL reports its errors through return values here, never by aborting.
    static std::once_flag errorHandlerOff;
    std::call_once(errorHandlerOff, [] { gsl_set_error_handler_off(); });

    const std::size_t n = observations.size(), p = free.size();
    checkObservations(observations, p);

    FitResult result;
    result.free = free;
    result.start = start;
    result.residualsBefore = deviations(observations, start);
    result.rmsBefore = rms(result.residualsBefore);
    result.chi2Before = chi2(observations, result.residualsBefore);
    if (!std::isfinite(result.chi2Before)) {
        throw FitError("the energies at the start set are not all numbers");
    }

    std::vector<RowTerms> terms;
    terms.reserve(n);
    for (const FitObservation& o : observations) terms.push_back(rowTerms(o.parts, start.ZCOUL));
    Problem problem{observations, terms, free, start, priorRows(observations, start, free, controls)};
    result.priors = !problem.priors.empty();
    const std::size_t rows = n + problem.priors.size();

    Vector x = vector(p);
    for (std::size_t k = 0; k < p; ++k) gsl_vector_set(x.get(), k, fitParameterValue(start, free[k]));
    {
        Matrix J0 = matrix(rows, p);
        jacobian(x.get(), &problem, J0.get());
        checkDetermined(J0.get(), n, free, controls, "at the start set");
    }

    Minimum m{start, vector(p), result.residualsBefore, result.chi2Before};
    if (controls.atStart) {
        gsl_vector_memcpy(m.x.get(), x.get());
        result.iterations = 0;
        result.stopReason = "no step taken: the covariance at the start set";
    } else {
        m = minimise(problem, x.get(), rows, controls, result);
    }
    result.fitted = m.fitted;
    result.residualsAfter = m.after;
    result.rmsAfter = rms(m.after);
    result.chi2After = m.chi2;
    result.residualVariance = m.chi2 / static_cast<double>(n - p);

    Matrix J = matrix(rows, p);
    jacobian(m.x.get(), &problem, J.get());
    result.conditionNumber = checkDetermined(J.get(), n, free, controls, "at the fitted set");
    setCovariance(J.get(), result);
    return result;
}

std::vector<std::string> fitWarnings(const FitResult& r, double limit) {
    std::vector<std::string> out;
    const auto text = [](double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%.6g", v);
        return std::string(b);
    };
    for (std::size_t a = 0; a < r.free.size(); ++a) {
        const int k = r.free[a];
        const std::string name(kFitParameterNames[k]);
        const double start = fitParameterValue(r.start, k), fitted = fitParameterValue(r.fitted, k);
        const double error = r.errors[a];
        const ParameterPrior& range = defaultParameterPriors()[static_cast<std::size_t>(k)];
        const double move = std::fabs(fitted - start);
        if (error > 0.0 && move > limit * error && move > 0.5 * range.width) {
            out.push_back(name + " moved from " + text(start) + " to " + text(fitted) + ", " + text(move / error) +
                          " of its standard errors (" + text(error) + ") and " + text(move / range.width) +
                          " of its prior width: the nuclei fitted may not represent the chart");
        }
        if (fitted < range.low || fitted > range.high) {
            out.push_back(name + " = " + text(fitted) + " +- " + text(error) + " is outside its plausible range [" +
                          text(range.low) + ", " + text(range.high) + "]");
        }
    }
    if (r.conditionNumber > 1e4) {
        out.push_back("the problem is ill-conditioned (condition number " + text(r.conditionNumber) +
                      "): the nuclei fitted hardly tell some of the free parameters apart");
    }
    return out;
}

}  // namespace emass::fit

#pragma once
// The fit of the macroscopic parameters to experimental energies at fixed
// shapes and shell corrections: the sum of squared (weighted) deviations of
// the energy formed from each nucleus's parts from its experimental energy is
// minimised over a chosen subset of the nine parameters by GSL's
// trust-region nonlinear least squares (Levenberg-Marquardt).
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model_parameters.hpp"
#include "fit/details_file.hpp"

namespace emass::fit {

struct FitObservation {
    NucleusDetails parts;
    double Eexp = 0.0;   // experimental energy (negative binding energy), MeV
    double sigma = 1.0;  // uncertainty of the deviation, MeV: the weight is 1 / sigma^2
};

struct FitResult {
    std::vector<int> free;  // positions in kFitParameterNames, ascending
    ModelParameters start;
    ModelParameters fitted;  // the start set with the free parameters replaced
    std::vector<double> errors;                   // standard errors of the free parameters
    std::vector<std::vector<double>> covariance;  // scaled by the residual variance
    std::vector<std::vector<double>> correlation;
    std::vector<double> residualsBefore, residualsAfter;  // Eth - Eexp per observation, MeV
    double rmsBefore = 0.0, rmsAfter = 0.0;               // of Eth - Eexp, MeV
    double chi2Before = 0.0, chi2After = 0.0;             // sum of ((Eth - Eexp) / sigma)^2
    double residualVariance = 0.0;                        // chi2After / (n - p)
    // The condition number of the problem at the fitted set: the ratio of
    // the largest to the smallest singular value of the Jacobian of the
    // deviations, its columns scaled to unit length (the priors left out).
    double conditionNumber = 0.0;
    bool priors = false;  // fitted with the Gaussian priors of FitControls
    int iterations = 0;
    std::string stopReason;
};

// A problem the fit refuses: too few nuclei, a parameter the energies do not
// depend on, parameters the data cannot tell apart, values that are not
// numbers, or a minimisation that does not end.
class FitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FitControls {
    int maxIterations = 500;
    double xtol = 1e-12;  // relative change of the parameters at convergence
    double gtol = 1e-12;  // relative size of the gradient at convergence
    // Parameters are told apart when the smallest singular value of the
    // Jacobian (columns scaled to unit length) is above this fraction of the
    // largest.
    double singularRatio = 1e-10;
    // Gaussian priors on the free parameters, centred on the start set: a
    // deviation (value - start) / width scaled by priorScale joins the
    // deviations of the nuclei (priorScale the scale of those deviations:
    // 1 for deviations divided by their uncertainty; 0: the square root of
    // the residual variance of the fit without the priors, for deviations
    // in MeV). Empty: none. Indexed by kFitParameterNames;
    // a width of 0 leaves its parameter without a prior.
    std::vector<double> priorWidths;
    double priorScale = 1.0;
};

// Warnings on a fit, one sentence each: a free parameter that moved from the
// start set by more than `limit` of its standard errors and by more than
// half the width of its default prior (a refit of the whole chart moves the
// parameters by several of their standard errors, which assume independent
// deviations, but by a small part of those widths), a parameter outside the
// plausible range of defaultParameterPriors(), and an ill-conditioned
// problem (condition number above 1e4).
std::vector<std::string> fitWarnings(const FitResult& r, double limit = 3.0);

FitResult fitParameters(const std::vector<FitObservation>& observations, const ModelParameters& start,
                        const std::vector<int>& free, const FitControls& controls = {});

// The derivatives of a nucleus's energy (formed from its parts) with respect
// to the nine parameters, in the order of kFitParameterNames.
std::vector<double> energyGradient(const ModelParameters& p, const NucleusDetails& d);

}  // namespace emass::fit

#pragma once
// `emass fit`: the nine macroscopic parameters fitted to a mass table at the
// shapes and shell corrections of a run's details file; writes the fitted
// set as a parameter file of the set USER and its covariance beside it.
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "core/errors.hpp"

namespace emass {

// The exit status of a fit the data cannot decide (parameters the data
// cannot tell apart, too few nuclei) or that does not converge.
inline constexpr int kExitFitRefused = kExitRefused;

using FitUsageError = cli::UsageError;

struct FitOptions {
    bool help = false;
    std::string details;             // DETAILS
    std::string reference;           // --reference TABLE
    std::string out;                 // --out INPUT.KR
    std::string covariance;          // --covariance FILE (default: OUT.cov)
    std::string free = "all";        // --free LIST
    std::optional<std::string> start;  // --start KR|KR*|FILE (default: the set of the details)
    bool estimates = false;          // --estimates
    bool weighted = false;           // --weights exp[:MODEL_MEV]
    double modelUncertainty = 0.0;   // MeV, added in quadrature to the experimental one
    bool priors = true;              // --prior default|none
};

// Parses the arguments after `fit`; throws FitUsageError.
FitOptions parseFitOptions(const std::vector<std::string>& args);

const char* fitUsageText();

// `emass fit ARGS`: the report on `out`, messages on `errors`; the exit
// status (0 done, 2 an input could not be read or does not fit together,
// 4 a result file could not be written, 5 the fit was refused, 64 a bad
// command line). On every error no parameter file is written.
int runFitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& errors);

}  // namespace emass

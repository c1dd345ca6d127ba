#pragma once
// The covariance file of a fit (written by emass fit beside its parameter
// file): what was fitted, and the fitted values, standard errors and
// covariance of the free parameters, so that the parametric uncertainty of
// any quantity formed from the energies can be propagated later.
//
//   # emass fit covariance 1
//   # details run/details.txt
//   # reference data/AME2003.dat
//   # nuclei 2149
//   # weights none
//   # rms_before 0.51...
//   # rms_after 0.51...
//   # residual_variance 0.26...
//   parameter value error av as ...
//   av -15.58... 0.0051... 2.6e-05 -9.0e-05 ...
//
// One row per free parameter, in the order of the column names; the
// covariance is scaled by the residual variance. Values have 17 significant
// digits, so that they read back exactly.
#include <string>
#include <string_view>
#include <vector>

namespace emass::fit {

struct CovarianceFile {
    std::string details;    // the details file the fit was made from, as named to emass fit
    std::string reference;  // the mass table, as named to emass fit
    long long nuclei = 0;
    std::string weights;  // "none" or "exp:MODEL_MEV"
    double rmsBefore = 0.0, rmsAfter = 0.0, residualVariance = 0.0;
    std::vector<int> free;  // positions in kFitParameterNames
    std::vector<double> values, errors;
    std::vector<std::vector<double>> covariance;
};

std::string covarianceText(const CovarianceFile& c);

// Reads a covariance file's text; `source` names it in errors. Throws
// ReadError naming the source and the line: a missing or unknown
// description, an unknown or repeated parameter, a row of the wrong
// parameter or length, a value that is not a finite number, a cut last row,
// and a covariance that is not symmetric or not positive definite.
CovarianceFile parseCovariance(std::string_view text, const std::string& source);
CovarianceFile readCovarianceFile(const std::string& path);

// g^T C g: the variance of a quantity whose derivatives with respect to the
// free parameters (in the order of `c.free`) are g.
double propagatedVariance(const CovarianceFile& c, const std::vector<double>& g);

}  // namespace emass::fit

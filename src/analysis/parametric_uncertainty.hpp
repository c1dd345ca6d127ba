#pragma once
// The parametric uncertainty of computed masses and of the quantities formed
// from them: the covariance of the fitted parameters (emass fit) carried to
// each nucleus through the derivatives of its energy with respect to the
// free parameters, at the equilibrium shape and shell corrections of the run
// (its details file). For a quantity X = sum_i s_i M_i of mass excesses the
// variance is g^T C g with g = sum_i s_i dE_i/dp: the correlation of the
// masses of neighbours is kept, so that S2n and Q-alpha are far surer than
// the masses they are formed from.
//
// Left out: the shapes and the Woods-Saxon depths also move when the
// parameters do. At the equilibrium the energy is stationary in the shape,
// so the first is of second order; the second is what the fit itself leaves
// out (and the self-consistent rounds take up).
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "fit/covariance_file.hpp"
#include "fit/details_file.hpp"

namespace emass::analysis {

class ParametricUncertainty {
public:
    // Checks that the three belong together and takes the derivatives of
    // every computed nucleus of the file. Throws ReadError: a computed row of
    // the file without its row in the details, or whose Eth differs from the
    // details' beyond the rounding of EMASS.DAT (the details of another run);
    // details computed with values of the free parameters other than the
    // fitted ones (the covariance of another set).
    ParametricUncertainty(const EmassFile& file, const fit::DetailsTable& details, const std::string& detailsName,
                          const fit::CovarianceFile& covariance, const std::string& covarianceName);

    // One standard deviation of the mass excess of (Z, N), MeV; missing when
    // the nucleus was not computed.
    std::optional<double> mass(long long Z, long long N) const;
    // Of a quantity formed from the masses of (Z, N) and a neighbour; missing
    // unless both were computed.
    std::optional<double> quantity(Quantity q, long long Z, long long N) const;

    // What the uncertainties are, for the notes of the output.
    const std::string& note() const { return note_; }

private:
    fit::CovarianceFile covariance_;
    std::map<std::pair<long long, long long>, std::vector<double>> gradients_;  // by (Z, N)
    std::string note_;
};

}  // namespace emass::analysis

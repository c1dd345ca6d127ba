#pragma once
// A fit's deviations by region of the chart: the rms of Eth - Eexp before
// and after the fit over the nuclei of each region of statsRegions(), so
// that a fit that mends one region at the cost of another shows it.
#include <cstddef>
#include <string>
#include <vector>

#include "fit/least_squares.hpp"

namespace emass::analysis {

struct RegionFitRms {
    std::string region;
    std::size_t count = 0;             // the observations in the region
    double before = 0.0, after = 0.0;  // rms, MeV; 0 when count is 0
};

// One entry per region of statsRegions(), in its order; `observations` those
// the fit `r` was made with (their residuals, in the same order).
std::vector<RegionFitRms> fitRmsByRegion(const fit::FitResult& r, const std::vector<fit::FitObservation>& observations);

}  // namespace emass::analysis

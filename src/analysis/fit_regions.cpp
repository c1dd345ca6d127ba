#include "analysis/fit_regions.hpp"

#include <cmath>

#include "analysis/emass_file.hpp"
#include "analysis/stats.hpp"

namespace emass::analysis {

std::vector<RegionFitRms> fitRmsByRegion(const fit::FitResult& r, const std::vector<fit::FitObservation>& observations) {
    // The regions look at a nucleus's row: its A, Z and shape.
    std::vector<EmassRow> rows(observations.size());
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const fit::NucleusDetails& d = observations[i].parts;
        rows[i].A = static_cast<long long>(d.A);
        rows[i].Z = static_cast<long long>(d.Z);
        // In the order of the beta slots. All four are set, so a coefficient of 0 counts as a
        // value here and not as missing.
        rows[i].beta = {d.beta2, d.beta3, d.beta4, d.beta6};
    }
    std::vector<RegionFitRms> out;
    for (const Region& g : statsRegions()) {
        RegionFitRms s{g.name};
        double before = 0.0, after = 0.0;
        for (std::size_t i = 0; i < observations.size(); ++i) {
            if (!g.contains(rows[i])) continue;
            // The residuals are taken by the index of the observation, so both vectors must be at
            // least as long as `observations` and in its order.
            before += r.residualsBefore[i] * r.residualsBefore[i];
            after += r.residualsAfter[i] * r.residualsAfter[i];
            ++s.count;
        }
        // Without this an empty region would divide 0 by 0. Residuals of 3 and 4 give sqrt(25 /
        // 2), about 3.54.
        if (s.count > 0) {
            s.before = std::sqrt(before / static_cast<double>(s.count));
            s.after = std::sqrt(after / static_cast<double>(s.count));
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace emass::analysis

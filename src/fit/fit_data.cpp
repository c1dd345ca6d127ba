/*
 * Turns a details table and a reference table into the input of the least squares.
 * checkDetailsRows compares the recorded energies with those formed again from their parts;
 * selectObservations pairs the rows with measured energies and counts what it leaves out;
 * fitControls sets the priors and their scale. The same Weighting has to go to the last two, since
 * the prior scale depends on what sigma means.
 */
#include "fit/fit_data.hpp"

#include <cmath>

#include "core/errors.hpp"
#include "fit/fit_parameters.hpp"
#include "io/text.hpp"

namespace emass::fit {

std::string nucleusName(double A, double Z) {
    return "A = " + std::to_string(static_cast<long long>(A)) + ", Z = " + std::to_string(static_cast<long long>(Z));
}

void checkDetailsRows(const DetailsTable& details, const std::string& detailsName) {
    if (details.rows.empty()) throw ReadError(detailsName, "has no nuclei");
    // The run writes the values of the very arithmetic energyFromParts does,
    // so a sound file agrees to rounding.
    const PartsMismatch bad = worstPartsMismatch(details, details.params);
    // Relative, and far above the rounding of doubles (about 1e-16), so a reordered sum passes but
    // an altered digit of any weight does not.
    if (bad.worst > 1e-9) {
        const NucleusDetails& d = details.rows[bad.row];
        throw ReadError(detailsName, "the row of " + nucleusName(d.A, d.Z) + ": its " + bad.quantity +
                                         " is not the one its parts give with the set the file names (relative "
                                         "difference " + io::text::full(bad.worst) +
                                         "); the file is damaged or its rows come from another set");
    }
}

FitSelection selectObservations(const DetailsTable& details, const ReferenceEnergies& reference,
                                const Weighting& weighting, const std::string& detailsName,
                                const std::string& referenceName) {
    FitSelection s;
    for (const NucleusDetails& d : details.rows) {
        // Tested before the lookup, so a light nucleus that the table lacks counts as light, not
        // as absent. A = 15, Z = 8 is dropped because N = 7.
        if (d.Z < kLightestFitted || d.A - d.Z < kLightestFitted) {
            ++s.light;
            continue;
        }
        // The key is compared as exact doubles, which works because A and Z are whole numbers.
        const auto it = reference.find({d.A, d.Z});
        if (it == reference.end()) {
            ++s.absent;
            continue;
        }
        FitObservation obs{d, it->second.Eexp, 1.0};
        if (it->second.estimated) ++s.estimated;
        if (weighting.byUncertainty) {
            if (!it->second.uncertainty) {
                throw ReadError(referenceName, "gives no uncertainty of the mass of " + nucleusName(d.A, d.Z) +
                                                   "; --weights exp needs a table that gives them (an "
                                                   "atomic-mass evaluation file)");
            }
            // The two uncertainties add in quadrature: 0.3 and 0.4 MeV give sigma = 0.5 MeV, so
            // the squared deviation is weighed by 1 / 0.25 = 4.
            obs.sigma = std::hypot(*it->second.uncertainty, weighting.modelUncertainty);
        }
        s.observations.push_back(obs);
    }
    if (s.observations.empty()) {
        throw ReadError(referenceName, "has none of the nuclei of " + detailsName +
                                           " with N and Z of at least 8; nothing to fit");
    }
    return s;
}

FitControls fitControls(bool priors, const Weighting& weighting, bool atStart) {
    FitControls controls;
    controls.atStart = atStart;
    if (priors) {
        for (const ParameterPrior& p : defaultParameterPriors()) controls.priorWidths.push_back(p.width);
        // Sigma is in MeV only when weighing by uncertainty. Otherwise it is 1, and scale 0 makes
        // priorRows take the scale from a first fit without priors.
        controls.priorScale = weighting.byUncertainty ? 1.0 : 0.0;
    }
    return controls;
}

}  // namespace emass::fit

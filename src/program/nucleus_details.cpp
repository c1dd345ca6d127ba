/*
 * Turns a finished search result into the record of energy parts for the details file, and builds
 * that file's header from the same run settings. The energy is formed anew from the stored
 * equilibrium shape, and the record is returned only if it reproduces the search's result.
 */
#include "program/nucleus_details.hpp"

#include <sstream>
#include <stdexcept>

#include "energy/total_energy.hpp"

namespace emass {

fit::NucleusDetails equilibriumDetails(const RunSettings& settings, const NucleusInput& n, const NucleusResult& r) {
    // Written as a negated "less than" so that a NaN energy is refused too, as well as one equal
    // to the starting value.
    if (!(r.bestEnergy < noResultYet().bestEnergy)) {
        throw std::runtime_error("no search of " + nucleusName(n) +
                                 " found an energy below 100 MeV: there is no equilibrium whose parts the details "
                                 "file could hold");
    }
    const EnergyEvaluation& e = r.atBest;
    fit::NucleusDetails d;
    d.A = n.A;
    d.Z = n.Z;
    // The coefficients as the energy used them (beta2 held to its bounds).
    d.beta2 = e.beta2;
    d.beta3 = e.beta3;
    d.beta4 = e.beta4;
    d.beta6 = e.beta6;
    d.S = e.S;
    d.M = e.M;
    const EnergyEvaluation parts =
        energyFromParts(settings.params, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M);
    d.ELD = parts.ELD;
    d.deformation = parts.stiffness;
    d.Esh = parts.Esh;
    d.Eth = parts.energy;
    // Exact comparison on purpose: even a last-bit difference throws, and the 17 digits below keep
    // two nearly equal doubles distinguishable in the message.
    if (parts.energy != r.bestEnergy || parts.Esh != r.bestEsh) {
        std::ostringstream s;
        s.precision(17);
        s << "the energy of " << nucleusName(n) << " formed from its parts at its equilibrium shape, " << parts.energy
          << ", is not the run's " << r.bestEnergy;
        throw std::logic_error(s.str());
    }
    return d;
}

std::string detailsFileHeader(const RunSettings& settings) {
    return fit::detailsHeader(settings.setLabel, settings.NDIM, settings.params, settings.pairing);
}

}  // namespace emass

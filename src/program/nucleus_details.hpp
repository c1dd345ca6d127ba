#pragma once
// The details file of a run (fit/details_file.hpp): the parts of every
// nucleus's energy at its equilibrium shape, for the fit of the parameters.
#include <string>

#include "fit/details_file.hpp"
#include "program/compute_nucleus.hpp"
#include "program/run_settings.hpp"

namespace emass {

// The parts of the energy of `nucleus` at the equilibrium `result` found:
// the evaluation of its lowest search there. The energy energyFromParts
// forms from these parts with the run's parameters is checked to be the
// run's Eth (and Esh) exactly; otherwise std::logic_error (a search that
// does not return its evaluation at the minimum). std::runtime_error when no
// search found an energy below that of noResultYet().
fit::NucleusDetails equilibriumDetails(const RunSettings& settings, const NucleusInput& nucleus,
                                       const NucleusResult& result);

// The description and column lines of the details file of a run.
std::string detailsFileHeader(const RunSettings& settings);

}  // namespace emass

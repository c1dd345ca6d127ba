#pragma once
// What a fit is made of: the rows of a details file checked against the set
// they name, the nuclei of those rows that a reference table measures, each
// with the uncertainty that weighs it, and the controls that the choice of
// priors and weights gives the least squares.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fit/details_file.hpp"
#include "fit/least_squares.hpp"

namespace emass::fit {

// Nuclei with N or Z below this are never fitted: the model is not meant for
// them and their few, large deviations would pull the whole chart.
inline constexpr double kLightestFitted = 8.0;

// The experimental energy of a nucleus of the reference table.
struct ReferenceEnergy {
    double Eexp = 0.0;                  // experimental energy (negative binding energy), MeV
    std::optional<double> uncertainty;  // of the mass, MeV, when the table gives it
    bool estimated = false;             // an estimated (#) mass of an evaluation file
};
// By (A, Z).
using ReferenceEnergies = std::map<std::pair<double, double>, ReferenceEnergy>;

// How each deviation is weighed.
struct Weighting {
    bool byUncertainty = false;     // 1 / (experimental uncertainty^2 + model^2); otherwise all alike
    double modelUncertainty = 0.0;  // MeV
};

struct FitSelection {
    std::vector<FitObservation> observations;  // in the order of the details rows
    std::size_t light = 0;                     // rows with N or Z below kLightestFitted
    std::size_t absent = 0;                    // rows the reference table does not have
    std::size_t estimated = 0;                 // observations whose mass is an estimate
};

// "A = 168, Z = 68".
std::string nucleusName(double A, double Z);

// Throws ReadError naming `detailsName` unless it has rows and every row
// gives its own energy again from its parts with the set the file names:
// otherwise it is damaged or its rows come from another set.
void checkDetailsRows(const DetailsTable& details, const std::string& detailsName);

// The rows of `details` with N and Z of at least kLightestFitted that
// `reference` has, each observed at its experimental energy and weighed by
// `weighting`. Throws ReadError naming `referenceName` when weights by
// uncertainty meet a nucleus without one, or when no row is left.
FitSelection selectObservations(const DetailsTable& details, const ReferenceEnergies& reference,
                                const Weighting& weighting, const std::string& detailsName,
                                const std::string& referenceName);

// The controls of a fit: no step with `atStart`; with `priors`, the
// default Gaussian prior of every parameter, scaled for deviations divided
// by their uncertainties when weighed by them, otherwise by the deviations
// the fit without priors leaves.
FitControls fitControls(bool priors, const Weighting& weighting, bool atStart);

}  // namespace emass::fit

#pragma once
// The energy of a nucleus formed again from the parts of an evaluation that
// do not depend on the nine macroscopic parameters: the shape and the two
// shell sums. A fit varies the parameters at these fixed parts.
//
// TEMPORARY: the same operations in the same order as totalEnergy in
// energy/total_energy.cpp, so that the run's own parameters give the run's
// energy bit for bit. To be replaced by the energy layer's own
// energyFromParts, which totalEnergy itself will use.
#include "core/model_parameters.hpp"

namespace emass::fit {

struct PartsEnergy {
    double ELD;          // macroscopic energy at the spherical shape
    double deformation;  // the product of the four deformation factors
    double Esh;          // c1 * S + |I| * M
    double E;            // Esh + ELD * the four factors, as totalEnergy forms it
};

// beta2 is held to the same bounds as in totalEnergy.
PartsEnergy energyFromParts(const ModelParameters& p, double A, double Z, double beta2, double beta3, double beta4,
                            double beta6, double S, double M);

}  // namespace emass::fit

#pragma once
// The total energy of the current nucleus at a shape: macroscopic energy with
// stiffness factors plus the shell correction from the microscopic seam.
#include <array>
#include <functional>
#include <ostream>

#include "core/microscopic_request.hpp"
#include "core/model_parameters.hpp"
#include "core/shape_vector.hpp"

namespace emass {

// A microscopic call: the shell correction (MeV) of the request.
using MicroscopicFunction = std::function<double(const MicroscopicRequest&)>;

// Runs two microscopic calls of one evaluation (the nucleus's neutrons and
// protons, or the mirror pair), possibly side by side, and returns their
// results in request order. It must give exactly what calling `microscopic`
// on `first`, then on `second`, gives, with the console records in that
// order; a failure of `first` hides everything of `second`.
using MicroscopicPairFunction =
    std::function<std::array<double, 2>(const MicroscopicRequest& first, const MicroscopicRequest& second)>;

// The state of one energy evaluation chain (one nucleus in flight).
struct EnergyContext {
    const ModelParameters* params = nullptr;
    int NDIM = 0;
    double A = 0.0;  // NucleusState as the driver holds it
    double Z = 0.0;
    double Esh = 0.0;  // shell correction of the latest evaluation
    std::ostream* console = nullptr;
    MicroscopicFunction microscopic;
    // Optional: when set, the calls run in pairs through it instead of one
    // after the other through `microscopic`.
    MicroscopicPairFunction microscopicPair = nullptr;
};

// Throws StopError("ENERGYNAN") after its trace line and a console record
// when the energy is not a number.
double totalEnergy(EnergyContext& ctx, const ShapeVector& shape);

}  // namespace emass

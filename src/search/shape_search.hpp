#pragma once
// Direction-set search for a local minimum of the total energy.
#include "core/shape_vector.hpp"
#include "energy/total_energy.hpp"

namespace emass {

struct SearchResult {
    double energy;
    double shellCorrection;
};

// Minimises totalEnergy over the first ctx.NDIM components from `shape`;
// overwrites `shape` with the minimum and writes its console line.
SearchResult searchShape(EnergyContext& ctx, ShapeVector& shape);

}  // namespace emass

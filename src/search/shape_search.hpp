#pragma once
// Direction-set search for a local minimum of the total energy.
#include "core/shape_vector.hpp"
#include "energy/total_energy.hpp"

namespace emass {

// The minimum a search returns: its energy and shell correction, and the
// whole evaluation there (energy == atMinimum.energy and shellCorrection ==
// atMinimum.Esh for a search by searchShape).
struct SearchResult {
    double energy;
    double shellCorrection;
    EnergyEvaluation atMinimum{};
};

// Minimises totalEnergy over the first ctx.NDIM components from `shape`;
// overwrites `shape` with the minimum and notes it (SearchMinimum) in
// ctx.trace.
SearchResult searchShape(const EnergyContext& ctx, ShapeVector& shape);

}  // namespace emass

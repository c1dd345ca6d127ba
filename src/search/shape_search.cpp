#include "search/shape_search.hpp"

#include <stdexcept>

#include "search/direction_set.hpp"

namespace emass {
namespace {

// Single-precision decimal constants widened to double, used exactly.
constexpr double kStartStepTolerance = 0.05000000074505806;  // 0.05 as float
constexpr double kFinalTolerance = 0.009999999776482582;      // 0.01 as float

}  // namespace

SearchResult searchShape(const EnergyContext& ctx, ShapeVector& shape) {
    if (ctx.trace == nullptr) throw std::invalid_argument("searchShape: no sink for the trace");
    const int N = ctx.NDIM;

    double tol1 = kStartStepTolerance;
    const ShapeFunction energy = [&ctx](const ShapeVector& x) { return totalEnergy(ctx, x).energy; };
    const ShapeVector Q =
        minimiseDirectionSet(energy, N, tol1, kFinalTolerance, shape, identityDirections(N));

    // One more evaluation at the minimum, so that Esh and the parts belong to Q.
    const EnergyEvaluation atMinimum = totalEnergy(ctx, Q);
    const double E = atMinimum.energy;
    const double esh = atMinimum.Esh;
    shape = Q;

    ctx.trace->note(SearchMinimum{E, esh, N, Q});
    return {E, esh, atMinimum};
}

}  // namespace emass

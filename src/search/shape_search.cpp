#include "search/shape_search.hpp"

#include <ostream>
#include <stdexcept>

#include "io/fortran_format.hpp"
#include "search/direction_set.hpp"

namespace emass {
namespace {

// Single-precision decimal constants widened to double, used exactly.
constexpr double kStartStepTolerance = 0.05000000074505806;  // 0.05 as float
constexpr double kFinalTolerance = 0.009999999776482582;      // 0.01 as float

}  // namespace

SearchResult searchShape(const EnergyContext& ctx, ShapeVector& shape) {
    if (ctx.console == nullptr) throw std::invalid_argument("searchShape: no console stream");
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

    std::vector<io::FormatValue> values{E, esh};
    for (int k = 0; k < N; ++k) values.emplace_back(Q[k]);
    *ctx.console << io::formatRecord("1X, 20F12.4", values);
    return {E, esh, atMinimum};
}

}  // namespace emass

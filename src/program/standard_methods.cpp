// The program's own way of computing a nucleus, kept apart from the run
// driver so that the driver can be exercised with other methods.
#include <memory>

#include "energy/microscopic_seam.hpp"
#include "program/compute_nucleus.hpp"
#include "search/shape_search.hpp"

namespace emass {

NucleusMethods standardNucleusMethods() {
    return {[](EnergyContext& ctx, ShapeVector& shape) { return searchShape(ctx, shape); },
            [](EventSink& records) { return makeMicroscopicCorrection(records); },
            [] {
                auto shared = std::make_shared<MicroscopicResults>();
                return MicroscopicFactory(
                    [shared](EventSink& records) { return makeMicroscopicCorrection(records, shared); });
            }};
}

}  // namespace emass

// The program's own way of computing a nucleus, kept apart from the run
// driver so that the driver can be exercised with other methods.
#include <memory>

#include "energy/microscopic_seam.hpp"
#include "program/compute_nucleus.hpp"
#include "search/shape_search.hpp"

namespace emass {

NucleusMethods standardNucleusMethods() {
    return {[](EnergyContext& ctx, ShapeVector& shape) { return searchShape(ctx, shape); },
            [](std::ostream& console) { return makeMicroscopicCorrection(console); },
            [] {
                auto shared = std::make_shared<MicroscopicResults>();
                return MicroscopicFactory(
                    [shared](std::ostream& console) { return makeMicroscopicCorrection(console, shared); });
            }};
}

}  // namespace emass

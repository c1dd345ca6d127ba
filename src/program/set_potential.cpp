#include "program/set_potential.hpp"

#include <vector>

#include "core/calculation_events.hpp"
#include "core/shape_vector.hpp"
#include "energy/total_energy.hpp"
#include "program/compute_nucleus.hpp"
#include "program/parameter_sets.hpp"

namespace emass {

MicroscopicRequest setPotential(const std::string& setName, int A, int Z, NucleonKind kind) {
    const ParameterSet set = chooseParameterSet(parameterSetKey(setName).value(), nullptr, [] { return 0; });
    DiscardedEvents quiet;
    std::vector<MicroscopicRequest> requests;
    EnergyContext ctx = energyContext(set.params, set.NDIM, static_cast<double>(A), static_cast<double>(Z), quiet,
                                      [&requests](const MicroscopicRequest& r) {
                                          requests.push_back(r);
                                          return 0.0;
                                      });
    totalEnergy(ctx, ShapeVector{});
    // The first two calls are those of the nucleus itself (neutrons, protons);
    // any further ones belong to its mirror.
    return requests.at(static_cast<std::size_t>(kind));
}

}  // namespace emass

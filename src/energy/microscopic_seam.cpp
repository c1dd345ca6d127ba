#include "energy/microscopic_seam.hpp"

#include <memory>

#include "woods_saxon/calculation.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace emass {

// Every function made here owns one calculation context, allocated once and
// reused by all of its calls; copies of the function share it.
MicroscopicFunction makeMicroscopicCorrection(std::ostream& console) {
    auto calc = std::make_shared<Calculation>(console);
    return [calc](const MicroscopicRequest& r) {
        double result = 0.0;
        microscopicCorrection(*calc, r.A, r.Z, r.beta2, r.beta3, r.beta4, r.beta5, r.beta6, r.depth, r.radius,
                              r.diffuseness, r.spinOrbitLambda, r.kind, result);
        return result;
    };
}

}  // namespace emass

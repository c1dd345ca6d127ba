#include "energy/microscopic_seam.hpp"

#include <memory>

#include "woods_saxon/calculation.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace emass {

MicroscopicComputation makeMicroscopicComputation() {
    auto calc = std::make_shared<Calculation>();
    return [calc](const MicroscopicRequest& r, std::ostream& records) {
        calc->console = &records;
        double result = 0.0;
        microscopicCorrection(*calc, r.A, r.Z, r.beta2, r.beta3, r.beta4, r.beta5, r.beta6, r.depth, r.radius,
                              r.diffuseness, r.spinOrbitLambda, r.kind, result);
        return result;
    };
}

MicroscopicFunction makeMicroscopicCorrection(std::ostream& console) {
    return makeMicroscopicCorrection(console, std::make_shared<MicroscopicResults>());
}

MicroscopicFunction makeMicroscopicCorrection(std::ostream& console, std::shared_ptr<MicroscopicResults> shared) {
    auto memo = std::make_shared<MicroscopicMemo>(makeMicroscopicComputation(), console, std::move(shared));
    return [memo](const MicroscopicRequest& r) { return (*memo)(r); };
}

}  // namespace emass

#include "energy/microscopic_seam.hpp"

#include <memory>

#include "woods_saxon/calculation.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace emass {

MicroscopicComputation makeMicroscopicComputation() {
    auto calc = std::make_shared<Calculation>();
    return [calc](const MicroscopicRequest& r, std::ostream& records) {
        calc->console = &records;
        return microscopicCorrection(*calc, r);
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

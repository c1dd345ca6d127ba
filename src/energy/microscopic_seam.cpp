/*
 * Hands out the microscopic correction as a closure: the computation owns one Calculation, and the
 * memo in front of it answers repeated requests. Copies of a returned function share both, so they
 * must not run at the same time.
 */
#include "energy/microscopic_seam.hpp"

#include <memory>

#include "woods_saxon/calculation.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace emass {

MicroscopicComputation makeMicroscopicComputation() {
    auto calc = std::make_shared<Calculation>();
    return [calc](const MicroscopicRequest& r, EventSink& records) {
        // The context outlives the call, so it needs each call's own sink.
        calc->records = &records;
        return microscopicCorrection(*calc, r);
    };
}

MicroscopicFunction makeMicroscopicCorrection(EventSink& records) {
    return makeMicroscopicCorrection(records, std::make_shared<MicroscopicResults>());
}

MicroscopicFunction makeMicroscopicCorrection(EventSink& records, std::shared_ptr<MicroscopicResults> shared) {
    auto memo = std::make_shared<MicroscopicMemo>(makeMicroscopicComputation(), records, std::move(shared));
    return [memo](const MicroscopicRequest& r) { return (*memo)(r); };
}

}  // namespace emass

#include "energy/microscopic_seam.hpp"

namespace emass {

// Seam: until the Woods–Saxon spectrum is wired in, every call returns a
// shell correction of 0 MeV.
MicroscopicFunction makeMicroscopicCorrection(std::ostream& /*console*/) {
    return [](const MicroscopicRequest&) { return 0.0; };
}

}  // namespace emass

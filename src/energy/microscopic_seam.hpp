#pragma once
// The one place where the energy evaluation obtains its microscopic
// (shell-correction) calls.
#include <ostream>

#include "energy/total_energy.hpp"

namespace emass {

// A microscopic-correction function for one nucleus in flight. It owns its
// own calculation context, so every function made here can run in its own
// thread. Console records of the calculation go to `console`.
MicroscopicFunction makeMicroscopicCorrection(std::ostream& console);

}  // namespace emass

// The mass numbers of a proton number when the range is not asked, apart
// from the nucleus loop so that the checks of the answers can use it.
#include <algorithm>
#include <cmath>

#include "program/nucleus_loop.hpp"

namespace emass {
namespace {

// Single-precision constants widened to double, exactly; the mass-number
// ranges depend on these values (Z = 25 gives Amax 93, not 94).
constexpr double k0_7 = 0.699999988079071;
constexpr double k0_006 = 0.006000000052154064;
constexpr double k2_3 = 2.299999952316284;

}  // namespace

MassNumberRange massNumberRange(double Z) {
    const double lower = std::trunc(((k0_7 * Z - 7.0) + (k0_006 * Z) * Z) + Z);
    const double upper = std::trunc((Z + 5.0) * k2_3 + Z);
    return {std::max(lower, std::trunc(1.5 * Z)), std::min(upper, 4.0 * Z)};
}

}  // namespace emass

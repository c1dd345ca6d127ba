#pragma once
#include <array>

namespace emass {

// Ten shape components; the search varies only the first NDIM of them.
using ShapeVector = std::array<double, 10>;

}  // namespace emass

#pragma once
// The Woods-Saxon potential a parameter set gives one kind of nucleon of a
// nucleus: the depth, radius, diffuseness and spin-orbit strength that its
// total energy passes to the microscopic call at the spherical shape.
#include <string>

#include "core/microscopic_request.hpp"
#include "core/nucleon_kind.hpp"

namespace emass {

// `setName` a built-in set (KR, KR*); the request at the sphere.
MicroscopicRequest setPotential(const std::string& setName, int A, int Z, NucleonKind kind);

}  // namespace emass

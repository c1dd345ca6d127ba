#pragma once
namespace emass {

// The two kinds of nucleon, numbered as the microscopic calls number them.
enum NucleonKind : int { Neutron = 0, Proton = 1 };

}  // namespace emass

#pragma once
#include "woods_saxon/calculation.hpp"

namespace emass {

// Shape polynomial, pole check, volume conservation, centre of mass and the
// oscillator quanta (neutron-kind pass); radiusScale in every pass. In a
// proton-kind pass the two outputs are left untouched.
void setupGeometry(Calculation& calc, float& hbarOmegaPerp, float& hbarOmegaZ);

}  // namespace emass

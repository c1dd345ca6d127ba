#pragma once
// The names of a level from its make-up (spectrum/level_composition.hpp):
// the asymptotic label Omega[N nz Lambda] and the spherical n l j.
#include <string>

#include "spectrum/level_composition.hpp"

namespace emass {

// Omega[N nz Lambda]: the digits side by side, or with commas when one of
// them has two digits (1/2[521], 1/2[11,0,1]).
std::string asymptoticLabel(int twoOmega, const LevelComposition& c);

// n l j in spectroscopic letters (3p1/2, 1i13/2; j stands for l = 7, letters
// already used are passed over); l past the letters in parentheses
// (1(22)45/2); "-" when the level has no spherical content to tell.
std::string sphericalLabel(const LevelComposition& c);

}  // namespace emass

#pragma once
// Coulomb potential energy (MeV) of a proton at (z, rho) in the field of the
// other Z - 1 protons spread uniformly over the deformed nucleus.
#include "woods_saxon/calculation.hpp"

namespace emass {

float coulombPotential(Calculation& calc, float z, float rho);
double potentialIntegral(Calculation& calc, double s, double c, double R1);
double coulombKernel(Calculation& calc, double thetaPrime);
template <class F> double gaussLegendre32(double a, double b, F&& f);
struct EllipticResult { double value; int flag; };
EllipticResult completeElliptic(double k, double a, double b);

}  // namespace emass

#pragma once
// Coulomb potential energy (MeV) of a proton at (z, rho) in the field of the
// other Z - 1 protons spread uniformly over the deformed nucleus. Lengths in
// units of radiusScale, as for the surface distance.
//
// The volume integral of 1 / |x - x'| is reduced to one integral over the
// polar angle theta' of the surface; its integrand holds the complete
// elliptic integrals K and E of the ring of surface points at theta'.
#include "geometry/workspace.hpp"
#include "shape/surface.hpp"

namespace emass {

// -G P with P = (Z - 1) 3/(4 pi) lambda^2 e^2 / RO and G = potentialIntegral,
// Zf the proton number and RO the central radius (fm) in single precision.
// The point must not be the origin. `nodes` is the table of the surface at
// the nodes of the integral, rebuilt when it was built for another shape.
float coulombPotential(CoulombSurfaceNodes& nodes, const NuclearShape& shape, float Zf, float RO, float z,
                       float rho);

// The observer at polar angle theta (s = sin, c = cos) and distance R1 from the origin.
ObserverPoint observerPoint(double s, double c, double R1);

// coulombKernel of observerPoint(s, c, R1) integrated over theta' in [0, pi].
double potentialIntegral(CoulombSurfaceNodes& nodes, const NuclearShape& shape, double s, double c, double R1);

// The integrand at theta' for the observer.
double coulombKernel(const NuclearShape& shape, const ObserverPoint& observer, double thetaPrime);

// Half-nodes t_j and half-weights u_j of the 32-point Gauss–Legendre rule on
// [-1/2, 1/2], from the outermost pair inwards.
inline constexpr double kGaussLegendre32Node[16] = {
    0.4986319309, 0.4928057558, 0.4823811278, 0.467453038,  0.4481605779, 0.4246838069,
    0.3972418980, 0.3660910594, 0.3315221335, 0.2938578786, 0.2534499545, 0.2106756381,
    0.1659343011, 0.1196436811, 0.0722359808, 0.0241538328};
inline constexpr double kGaussLegendre32Weight[16] = {
    0.003509305,  0.0081371974, 0.0126960327, 0.0171369315, 0.021417949,  0.0254990296,
    0.0293420467, 0.0329111114, 0.0361728971, 0.0390969479, 0.0416559621, 0.0438260465,
    0.0455869393, 0.0469221995, 0.04781936,   0.0482700443};

// Integral of f over [a, b] by the 32-point Gauss–Legendre rule; f is any
// callable taking one double and returning a double.
template <class F>
double gaussLegendre32(double a, double b, F&& f) {
    const double h = (a + b) / 2.0;
    const double d = b - a;
    double sum = 0.0;
    for (int j = 0; j < 16; ++j) {
        const double t = d * kGaussLegendre32Node[j];
        sum += kGaussLegendre32Weight[j] * (f(h + t) + f(h - t));
    }
    return d * sum;
}

// The integral over phi in [0, pi/2] of (a cos^2 + b sin^2) / sqrt(cos^2 + (1 - k^2) sin^2):
// K(k) for (a, b) = (1, 1), E(k) for (1, 1 - k^2). flag 1 means k > 1, where
// the integral is not defined; value is then NaN. At k = 1 the value is
// +-1.0e33 standing for an infinite integral (a for b = 0).
struct EllipticResult { double value; int flag; };
EllipticResult completeElliptic(double k, double a, double b);

}  // namespace emass

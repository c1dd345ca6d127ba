#include "geometry/coulomb.hpp"

#include <cmath>
#include <bit>
#include <cstring>
#include <limits>

#include "shape/surface.hpp"

namespace emass {

namespace {

// The iteration of completeElliptic for q = 1 - k^2 > 0, run for n pairs
// (a, b) at once: the moduli (e, h, m, t) and the stopping test do not depend
// on (a, b), so each value is the one a separate run would give, bit for bit.
template <int n>
void ellipticIteration(double q, const double (&a)[n], const double (&b)[n], double (&value)[n]) {
    double e = std::sqrt(q);
    double f[n], g[n], l[n], o[n];
    double h = e + 1.0;
    for (int j = 0; j < n; ++j) {
        f[j] = a[j] + b[j];
        g[j] = 2.0 * (b[j] + e * a[j]);
        l[j] = f[j] + g[j] / h;
    }
    if (e < 0.999999999) {
        double m = h;
        double t = 1.0;
        for (int j = 0; j < n; ++j) o[j] = l[j];
        for (;;) {
            e = 2.0 * std::sqrt(e * t);
            h = m + e;
            for (int j = 0; j < n; ++j) {
                g[j] = 2.0 * (g[j] + f[j] * e);
                l[j] = o[j] + g[j] / h;
            }
            if (m - e - 1.0e-9 * m <= 0.0) break;
            for (int j = 0; j < n; ++j) {
                f[j] = o[j];
                o[j] = l[j];
            }
            t = m;
            m = h;
        }
    }
    for (int j = 0; j < n; ++j) value[j] = l[j] * 0.785398163397448 / h;
}

}  // namespace

namespace {

const CoulombSurfaceNodes& surfaceNodes(CoulombSurfaceNodes& nodes, const NuclearShape& shape);

}  // namespace

float coulombPotential(CoulombSurfaceNodes& nodes, const NuclearShape& shape, float Zf, float RO, float z,
                       float rho) {
    const float lambda = shape.volumeConstant;
    // (Z - 1) * 3/(4 pi) * lambda^2 * e^2 [MeV fm] / RO [fm]
    const float P = (Zf - 1.0f) * 0.23873243f * (lambda * lambda) * 1.4399782f / RO;
    surfaceNodes(nodes, shape);
    const unsigned zBits = std::bit_cast<unsigned>(z);
    const unsigned rhoBits = std::bit_cast<unsigned>(rho);
    // Open addressing from a hash of the two coordinates.
    unsigned slot = (zBits * 0x9E3779B1u) ^ (rhoBits * 0x85EBCA77u);
    slot ^= slot >> 15;
    const unsigned mask = CoulombSurfaceNodes::kIntegralSlots - 1;
    for (int probe = 0; probe < 8; ++probe, ++slot) {
        CoulombSurfaceNodes::Integral& entry = nodes.integrals[slot & mask];
        if (entry.generation == nodes.generation && entry.zBits == zBits && entry.rhoBits == rhoBits) {
            return static_cast<float>(-entry.G * P);
        }
        if (entry.generation != nodes.generation || probe == 7) {
            const float r = std::sqrt(z * z + rho * rho);
            const float s = rho / r;
            const float c = z / r;
            const double G = potentialIntegral(nodes, shape, s, c, r);
            entry = {nodes.generation, zBits, rhoBits, G};
            return static_cast<float>(-G * P);
        }
    }
    return 0.0f;  // not reached: the last probe computes
}

namespace {

constexpr double kThetaEnd = 3.1415926536;  // the range [0, pi] of theta'

// The integrand for the observer o at a surface point given by cos theta',
// sin theta', R(cos theta') and dR/dtheta'.
double kernelAt(const ObserverPoint& o, double cp, double sp, double R2, double R2theta) {
    // v and vMinus: the largest and smallest squared distance from the
    // observer to the ring of surface points at theta'.
    const double m = R2 * (2.0 * o.R1);
    double v = R2 * R2 + o.R1sq - m * (o.c * cp - sp * o.s);
    const double vMinus = R2 * R2 + o.R1sq - m * (o.c * cp + sp * o.s);
    const double w = v - vMinus;
    if (std::fabs(v) < 1.0e-10) v = 1.0e-10;

    const double A = std::sqrt(v);
    const double L = R2 * sp;
    const double ratio = w / v;  // k^2
    const double k = std::sqrt(ratio);
    if (k >= 1.0) {
        // The ring passes through the observer (smallest distance zero, to
        // rounding): k = 1, where K diverges logarithmically while its factor
        // below vanishes linearly in theta' - theta_observer, so the K term
        // tends to 0; E(1) = 1.
        return A * (cp * R2theta - L);
    }
    // E = completeElliptic(k, 1, 1 - k^2), K = completeElliptic(k, 1, 1), in one
    // run of the iteration (0 <= k < 1 here, so q > 0).
    double EK[2];
    ellipticIteration<2>(1.0 - k * k, {1.0, 1.0}, {1.0 - ratio, 1.0}, EK);
    const double E = EK[0];
    const double K = EK[1];
    return (K / A) * (L * (o.R1sq - R2 * R2) + (m * o.c - (o.R1sq + R2 * R2) * cp) * R2theta) +
           A * E * (cp * R2theta - L);
}

struct SurfacePoint {
    double cp, sp, R2, R2theta;
};

SurfacePoint surfacePointAt(const NuclearShape& shape, double thetaPrime) {
    const double cp = std::cos(thetaPrime);
    const double sp = std::sin(thetaPrime);
    const double R2 = surfaceRadius(shape, static_cast<float>(cp));
    const double D = surfaceRadiusSlope(shape, static_cast<float>(cp));
    return {cp, sp, R2, -D * sp};
}

// The table of the surface at the nodes of the integral, rebuilt when the
// shape is not the one it was built for. A failure of the surface (a negative
// radius) leaves no table behind.
const CoulombSurfaceNodes& surfaceNodes(CoulombSurfaceNodes& nodes, const NuclearShape& shape) {
    if (nodes.built &&
        std::memcmp(nodes.surfaceCoefficients.data(), shape.surfaceCoefficients.data(),
                    sizeof nodes.surfaceCoefficients) == 0 &&
        std::memcmp(nodes.surfaceSlopeCoefficients.data(), shape.surfaceSlopeCoefficients.data(),
                    sizeof nodes.surfaceSlopeCoefficients) == 0) {
        return nodes;
    }
    nodes.built = false;
    ++nodes.generation;  // the integrals of the old shape no longer count
    if (nodes.generation == 0) {
        // After 2^32 shapes: start the entries afresh rather than take one
        // of a shape long gone.
        nodes.integrals.fill(CoulombSurfaceNodes::Integral{});
        nodes.generation = 1;
    }
    // The nodes of gaussLegendre32 on [0, kThetaEnd].
    const double h = (0.0 + kThetaEnd) / 2.0;
    const double d = kThetaEnd - 0.0;
    for (int j = 0; j < 16; ++j) {
        const double t = d * kGaussLegendre32Node[j];
        const double angles[2] = {h + t, h - t};
        for (int side = 0; side < 2; ++side) {
            const SurfacePoint p = surfacePointAt(shape, angles[side]);
            const int n = 2 * j + side;
            nodes.cosTheta[n] = p.cp;
            nodes.sinTheta[n] = p.sp;
            nodes.radius[n] = p.R2;
            nodes.radiusTheta[n] = p.R2theta;
        }
    }
    nodes.surfaceCoefficients = shape.surfaceCoefficients;
    nodes.surfaceSlopeCoefficients = shape.surfaceSlopeCoefficients;
    nodes.built = true;
    return nodes;
}

}  // namespace

ObserverPoint observerPoint(double s, double c, double R1) { return {s, c, R1, R1 * R1}; }

double potentialIntegral(CoulombSurfaceNodes& nodeTable, const NuclearShape& shape, double s, double c, double R1) {
    const ObserverPoint o = observerPoint(s, c, R1);
    // gaussLegendre32(0, kThetaEnd, coulombKernel), with the surface at its
    // nodes taken from the table: the same values, summed in the same order.
    const CoulombSurfaceNodes& nodes = surfaceNodes(nodeTable, shape);
    auto kernel = [&](int n) {
        return kernelAt(o, nodes.cosTheta[n], nodes.sinTheta[n], nodes.radius[n], nodes.radiusTheta[n]);
    };
    const double d = kThetaEnd - 0.0;
    double sum = 0.0;
    for (int j = 0; j < 16; ++j) {
        const double plus = kernel(2 * j);
        const double minus = kernel(2 * j + 1);
        sum += kGaussLegendre32Weight[j] * (plus + minus);
    }
    return d * sum;
}

double coulombKernel(const NuclearShape& shape, const ObserverPoint& observer, double thetaPrime) {
    const SurfacePoint p = surfacePointAt(shape, thetaPrime);
    return kernelAt(observer, p.cp, p.sp, p.R2, p.R2theta);
}

EllipticResult completeElliptic(double k, double a, double b) {
    const double q = 1.0 - k * k;
    if (q < 0.0) return {std::numeric_limits<double>::quiet_NaN(), 1};
    if (q == 0.0) {
        if (b > 0.0) return {1.0e33, 0};
        if (b == 0.0) return {a, 0};
        return {-1.0e33, 0};
    }
    double value[1];
    ellipticIteration<1>(q, {a}, {b}, value);
    return {value[0], 0};
}

}  // namespace emass

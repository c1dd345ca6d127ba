#include "geometry/coulomb.hpp"

#include <cmath>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// kernelAt for the surface nodes n0 and n1 at once, one in each lane of a
// pair of doubles: every lane performs the operations of kernelAt on its own
// node in the same order (SSE2's square roots and divisions round as the
// scalar ones do), and runs the elliptic iteration until its own stopping
// test holds, its values then kept while the other lane goes on. A pair in
// which a lane takes one of kernelAt's other branches (the ring through the
// observer, or the iteration skipped) is left to kernelAt itself.
void kernelPair(const ObserverPoint& o, const CoulombSurfaceNodes& nodes, int n0, int n1, double& k0, double& k1) {
    const __m128d cp = _mm_set_pd(nodes.cosTheta[n1], nodes.cosTheta[n0]);
    const __m128d sp = _mm_set_pd(nodes.sinTheta[n1], nodes.sinTheta[n0]);
    const __m128d R2 = _mm_set_pd(nodes.radius[n1], nodes.radius[n0]);
    const __m128d R2theta = _mm_set_pd(nodes.radiusTheta[n1], nodes.radiusTheta[n0]);
    const __m128d oc = _mm_set1_pd(o.c);
    const __m128d os = _mm_set1_pd(o.s);
    const __m128d R1sq = _mm_set1_pd(o.R1sq);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);

    const __m128d m = _mm_mul_pd(R2, _mm_mul_pd(two, _mm_set1_pd(o.R1)));
    const __m128d R2R2 = _mm_mul_pd(R2, R2);
    const __m128d base = _mm_add_pd(R2R2, R1sq);
    const __m128d ccp = _mm_mul_pd(oc, cp);
    const __m128d sps = _mm_mul_pd(sp, os);
    __m128d v = _mm_sub_pd(base, _mm_mul_pd(m, _mm_sub_pd(ccp, sps)));
    const __m128d vMinus = _mm_sub_pd(base, _mm_mul_pd(m, _mm_add_pd(ccp, sps)));
    const __m128d w = _mm_sub_pd(v, vMinus);
    // |v| < 1e-10: the sign bit cleared, then compared.
    const __m128d absV = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    const __m128d tiny = _mm_cmplt_pd(absV, _mm_set1_pd(1.0e-10));
    v = _mm_or_pd(_mm_and_pd(tiny, _mm_set1_pd(1.0e-10)), _mm_andnot_pd(tiny, v));

    const __m128d A = _mm_sqrt_pd(v);
    const __m128d L = _mm_mul_pd(R2, sp);
    const __m128d ratio = _mm_div_pd(w, v);
    const __m128d k = _mm_sqrt_pd(ratio);
    const __m128d q = _mm_sub_pd(one, _mm_mul_pd(k, k));
    __m128d e = _mm_sqrt_pd(q);
    // The iteration runs only where e < 0.999999999, as in ellipticIteration.
    __m128d active = _mm_cmplt_pd(e, _mm_set1_pd(0.999999999));
    if (_mm_movemask_pd(_mm_cmpge_pd(k, one)) != 0 || _mm_movemask_pd(active) != 3) {
        k0 = kernelAt(o, nodes.cosTheta[n0], nodes.sinTheta[n0], nodes.radius[n0], nodes.radiusTheta[n0]);
        k1 = kernelAt(o, nodes.cosTheta[n1], nodes.sinTheta[n1], nodes.radius[n1], nodes.radiusTheta[n1]);
        return;
    }
    // ellipticIteration<2>(q, {1, 1}, {1 - ratio, 1}): E first, then K.
    const __m128d bE = _mm_sub_pd(one, ratio);
    const __m128d bK = one;
    __m128d h = _mm_add_pd(e, one);
    __m128d fE = _mm_add_pd(one, bE), fK = _mm_add_pd(one, bK);
    __m128d gE = _mm_mul_pd(two, _mm_add_pd(bE, _mm_mul_pd(e, one)));
    __m128d gK = _mm_mul_pd(two, _mm_add_pd(bK, _mm_mul_pd(e, one)));
    __m128d lE = _mm_add_pd(fE, _mm_div_pd(gE, h)), lK = _mm_add_pd(fK, _mm_div_pd(gK, h));
    __m128d mm = h;
    __m128d t = one;
    __m128d oE = lE, oK = lK;
    const auto select = [](__m128d mask, __m128d yes, __m128d no) {
        return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    };
    for (;;) {
        const __m128d eNew = _mm_mul_pd(two, _mm_sqrt_pd(_mm_mul_pd(e, t)));
        const __m128d hNew = _mm_add_pd(mm, eNew);
        const __m128d gENew = _mm_mul_pd(two, _mm_add_pd(gE, _mm_mul_pd(fE, eNew)));
        const __m128d gKNew = _mm_mul_pd(two, _mm_add_pd(gK, _mm_mul_pd(fK, eNew)));
        e = select(active, eNew, e);
        h = select(active, hNew, h);
        gE = select(active, gENew, gE);
        gK = select(active, gKNew, gK);
        lE = select(active, _mm_add_pd(oE, _mm_div_pd(gENew, hNew)), lE);
        lK = select(active, _mm_add_pd(oK, _mm_div_pd(gKNew, hNew)), lK);
        const __m128d stop =
            _mm_cmple_pd(_mm_sub_pd(_mm_sub_pd(mm, eNew), _mm_mul_pd(_mm_set1_pd(1.0e-9), mm)), _mm_setzero_pd());
        active = _mm_andnot_pd(stop, active);
        if (_mm_movemask_pd(active) == 0) break;
        fE = select(active, oE, fE);
        fK = select(active, oK, fK);
        oE = select(active, lE, oE);
        oK = select(active, lK, oK);
        t = select(active, mm, t);
        mm = select(active, h, mm);
    }
    const __m128d quarterPi = _mm_set1_pd(0.785398163397448);
    const __m128d E = _mm_div_pd(_mm_mul_pd(lE, quarterPi), h);
    const __m128d K = _mm_div_pd(_mm_mul_pd(lK, quarterPi), h);
    const __m128d first = _mm_mul_pd(
        _mm_div_pd(K, A),
        _mm_add_pd(_mm_mul_pd(L, _mm_sub_pd(R1sq, R2R2)),
                   _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(m, oc), _mm_mul_pd(_mm_add_pd(R1sq, R2R2), cp)), R2theta)));
    const __m128d second = _mm_mul_pd(_mm_mul_pd(A, E), _mm_sub_pd(_mm_mul_pd(cp, R2theta), L));
    const __m128d value = _mm_add_pd(first, second);
    k0 = _mm_cvtsd_f64(value);
    k1 = _mm_cvtsd_f64(_mm_unpackhi_pd(value, value));
}
#endif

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
#if defined(__SSE2__)
        double plus, minus;
        kernelPair(o, nodes, 2 * j, 2 * j + 1, plus, minus);
#else
        const double plus = kernel(2 * j);
        const double minus = kernel(2 * j + 1);
#endif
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

#include "geometry/surface_distance.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/errors.hpp"
#include "shape/surface.hpp"

namespace emass {

namespace {

constexpr float kPi = 3.1415927f;

// The mesh tables with the 1-based entry numbers of the formulas: entry i is
// stored at [i - 1].
struct MeshEntries {
    SurfaceMesh& mesh;
    float& cos(int i) { return mesh.meshCos[i - 1]; }
    float& sin(int i) { return mesh.meshSin[i - 1]; }
    float& radius(int i) { return mesh.meshRadius[i - 1]; }
    float& slope(int i) { return mesh.meshSlope[i - 1]; }
};

struct ConstMeshEntries {
    const SurfaceMesh& mesh;
    float cos(int i) const { return mesh.meshCos[i - 1]; }
    float sin(int i) const { return mesh.meshSin[i - 1]; }
    float radius(int i) const { return mesh.meshRadius[i - 1]; }
    float slope(int i) const { return mesh.meshSlope[i - 1]; }
};

// F(theta) = (1/2) dD^2/dtheta for the surface point at (cos t, sin t) and
// the point of the frame.
float slopeAt(const NuclearShape& shape, const PointFrame& p, float cosT, float sinT) {
    const float R = surfaceRadius(shape, cosT);
    const float Rt = -sinT * surfaceRadiusSlope(shape, cosT);
    const float sinDiff = sinT * p.cosP - cosT * p.sinP;
    const float cosDiff = cosT * p.cosP + sinT * p.sinP;
    return p.r * R * sinDiff + Rt * (R - p.r * cosDiff);
}

// Where Newton's iteration ended: theta, whether it converged there, and
// F'(theta) of its last evaluation.
struct NewtonOutcome {
    bool converged;
    float theta;
    float curvature;
};

// Newton's iteration for a zero of F started at the middle theta0 of a scan
// interval.
NewtonOutcome newtonMinimum(const NuclearShape& shape, const PointFrame& p, float theta0) {
    SlopeAndCurvature fd = distanceSlopeAndCurvature(shape, p, theta0);
    float theta = theta0;
    if (fd.F == 0.0f) return {true, theta, fd.dF};
    for (int k = 1;; ++k) {
        if (fd.dF == 0.0f) return {false, theta, fd.dF};
        const float step = fd.F / fd.dF;
        theta = theta - step;
        fd = distanceSlopeAndCurvature(shape, p, theta);
        const float tol = std::fabs(theta) > 1.0f ? 1.0e-6f * std::fabs(theta) : 1.0e-6f;
        if (std::fabs(step) <= tol && std::fabs(fd.F) <= 0.0001f) return {true, theta, fd.dF};
        if (k == 50) return {false, theta, fd.dF};
        if (fd.F == 0.0f) return {true, theta, fd.dF};
    }
}

// Bisection for the zero of F in [a, b].
float bisectMinimum(const NuclearShape& shape, const PointFrame& p, EventSink& records, float a, float b) {
    const float Fa = distanceSlope(shape, p, a);
    const float Fb = distanceSlope(shape, p, b);
    if (std::fabs(Fa) < 1.0e-6f) return a;
    if (std::fabs(Fb) < 1.0e-6f) return b;
    if (Fa * Fb > 0.0f) {
        records.note(BisectionOutOfRange{});
        throw StopError("BISEC");
    }
    // Fa stays the value at the first a: the sign of F at every later a is the same.
    for (int count = 1;; ++count) {
        const float m = (a + b) / 2.0f;
        const float Fm = distanceSlope(shape, p, m);
        if (std::fabs(Fm) < 1.0e-6f) return m;
        if (count == 201) return m;
        const float product = Fm * Fa;
        if (product > 0.0f) {
            a = m;
        } else if (product < 0.0f) {
            b = m;
        } else {
            return m;
        }
    }
}

}  // namespace

void buildSurfaceMesh(SurfaceMesh& mesh, const NuclearShape& shape) {
    const int n = mesh.meshIntervals;
    if (n < 2 || n + 1 > SurfaceMesh::kCapacity) {
        throw std::invalid_argument("buildSurfaceMesh: meshIntervals " + std::to_string(n) +
                                    " outside 2 .. " + std::to_string(SurfaceMesh::kCapacity - 1));
    }
    MeshEntries e{mesh};
    mesh.scanLimit = n + 1;

    // The end entries stay just inside the poles (cos = -+(1 - 2^-21)) and
    // carry the sine -2^-10.
    e.cos(1) = -0.9999995f;
    e.cos(n + 1) = 0.9999995f;
    e.sin(1) = -0.0009765625f;
    e.sin(n + 1) = -0.0009765625f;
    for (int i : {1, n + 1}) {
        e.radius(i) = surfaceRadius(shape, e.cos(i));
        e.slope(i) = -e.sin(i) * surfaceRadiusSlope(shape, e.cos(i));
    }

    // Interior entries: theta from pi - pi/n down to pi/n, accumulated step by step.
    const float dTheta = -(kPi / static_cast<float>(n));
    float theta = kPi;
    for (int i = 2; i <= n; ++i) {
        theta = theta + dTheta;
        const float c = std::cos(theta);
        e.cos(i) = c;
        e.sin(i) = std::sqrt(1.0f - c * c);
        e.radius(i) = surfaceRadius(shape, c);
        e.slope(i) = -e.sin(i) * surfaceRadiusSlope(shape, c);
    }

    // A reflection-symmetric shape needs only the lower half, from pi to just past pi/2.
    if (shape.reflectionSymmetry == ReflectionSymmetry::Symmetric) mesh.scanLimit = n / 2 + 2;
}

float distanceSlope(const NuclearShape& shape, const PointFrame& p, float theta) {
    return slopeAt(shape, p, std::cos(theta), std::sin(theta));
}

SlopeAndCurvature distanceSlopeAndCurvature(const NuclearShape& shape, const PointFrame& p, float theta) {
    const float cosT = std::cos(theta);
    const float sinT = std::sqrt(1.0f - cosT * cosT);
    const float R = surfaceRadius(shape, cosT);
    const float dR = surfaceRadiusSlope(shape, cosT);
    const float Rt = -sinT * dR;
    const float Rtt = sinT * sinT * surfaceRadiusCurvature(shape, cosT) - cosT * dR;
    const float sinDiff = sinT * p.cosP - cosT * p.sinP;
    const float cosDiff = cosT * p.cosP + sinT * p.sinP;
    const float F = p.r * R * sinDiff + Rt * (R - p.r * cosDiff);
    const float dF = Rtt * R + Rt * Rt + p.r * (2.0f * Rt * sinDiff + cosDiff * (R - Rtt));
    return {F, dF};
}

SurfaceDistance surfaceDistance(const SurfaceMesh& mesh, const NuclearShape& shape, EventSink& records, float z,
                                float rho) {
    const ConstMeshEntries e{mesh};
    PointFrame p;

    // A reflection-symmetric surface is scanned on its lower half only.
    if (shape.reflectionSymmetry == ReflectionSymmetry::Symmetric && z > 0.0f) z = -z;

    p.r2 = z * z + rho * rho;
    p.r = std::sqrt(p.r2);
    p.cosP = z / p.r;
    p.sinP = rho / p.r;

    const int N = mesh.meshIntervals;
    const int M = mesh.scanLimit;
    const float delta = kPi / static_cast<float>(N);
    const float halfWidth = delta / 2.0f + 0.001f;
    float minD2 = 10000.0f;

    if (M >= 2) {
        // Scan F(theta_i) from theta_1 = pi downwards; a change of sign from
        // + to - brackets a minimum of D^2. F at theta_1 counts as positive,
        // F at theta_{N+1} = 0 as negative.
        bool previousPositive = true;
        for (int i = 2; i <= M; ++i) {
            const float S = p.r * e.radius(i) * (e.sin(i) * p.cosP - e.cos(i) * p.sinP) +
                            e.slope(i) * (e.radius(i) - p.r * (e.sin(i) * p.sinP + e.cos(i) * p.cosP));
            bool positive = S > 0.0f;
            if (i == N + 1) positive = false;
            if (previousPositive && !positive) {
                const float theta0 = kPi - (static_cast<float>(i) - 1.5f) * delta;
                const NewtonOutcome newton = newtonMinimum(shape, p, theta0);
                float theta = newton.theta;
                const bool accepted =
                    newton.converged && newton.curvature >= 0.0f && std::fabs(theta - theta0) <= halfWidth;
                if (!accepted) {
                    const float a = kPi - static_cast<float>(i - 1) * delta;
                    const float b = kPi - static_cast<float>(i - 2) * delta;
                    theta = bisectMinimum(shape, p, records, a, b);
                }
                const float c = std::cos(theta);
                const float Rc = surfaceRadius(shape, c);
                const float s = std::sqrt(1.0f - c * c);
                const float D2 = Rc * (Rc - 2.0f * p.r * (c * p.cosP + s * p.sinP)) + p.r2;
                if (D2 < minD2) minD2 = D2;
            }
            previousPositive = positive;
        }
    }

    if (minD2 < 0.0f) minD2 = 1.0e-7f;
    const float d = std::sqrt(minD2);
    // On the surface (R >= r) counts as inside.
    const float sign = surfaceRadius(shape, p.cosP) >= p.r ? -1.0f : 1.0f;
    return {sign * d * shape.volumeConstant, p};
}

}  // namespace emass

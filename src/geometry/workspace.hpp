#pragma once
// The records of the surface geometry: the polar-angle mesh of the surface
// and the surface at the nodes of the Coulomb integral (work tables that a
// calculation context keeps and rebuilds from the shape), and the polar data
// of a point that the distance search and the Coulomb integral hand from one
// step to the next.
//
// Arrays that the formulas index from 1 are stored 0-based: entry i of a
// formula is element [i - 1] here, unless a field says otherwise.
#include <array>

namespace emass {

// The polar-angle mesh of the surface. Tables are indexed 1 .. N+1 in the
// formulas and stored at [i - 1].
struct SurfaceMesh {
    static constexpr int kCapacity = 300;
    int meshIntervals = 50;
    int scanLimit = 0;
    std::array<float, kCapacity> meshCos{};
    std::array<float, kCapacity> meshSin{};
    std::array<float, kCapacity> meshRadius{};
    std::array<float, kCapacity> meshSlope{};
};

// Polar data of a point given to surfaceDistance.
struct PointFrame {
    float r2 = 0.0f;
    float r = 0.0f;
    float cosP = 0.0f;
    float sinP = 0.0f;
};

// The observer of the Coulomb integral (double precision).
struct ObserverPoint {
    double s = 0.0;
    double c = 0.0;
    double R1 = 0.0;
    double R1sq = 0.0;
};

// The surface at the 32 nodes theta' of the Coulomb integral, in the order
// the integral visits them (pair j from the outermost inwards, h + d t_j
// before h - d t_j). The values depend on the
// shape only, so one table serves every point of a mesh; `surfaceCoefficients`
// and `surfaceSlopeCoefficients` are the shape it was built for.
struct CoulombSurfaceNodes {
    static constexpr int kNodes = 32;
    bool built = false;
    std::array<float, 7> surfaceCoefficients{};
    std::array<float, 6> surfaceSlopeCoefficients{};
    std::array<double, kNodes> cosTheta{};     // cos theta'
    std::array<double, kNodes> sinTheta{};     // sin theta'
    std::array<double, kNodes> radius{};       // R(cos theta')
    std::array<double, kNodes> radiusTheta{};  // dR/dtheta' = -R'(cos theta') sin theta'

    // The integrals G of coulombPotential at the points of this shape computed
    // so far, by the bits of (z, rho): G depends on the shape and the point
    // only, not on Z, so the proton call of the mirror nucleus (the same
    // shape and mass number, so the same mesh) finds its integrals here. An
    // entry counts only when its generation is that of the table; the
    // generation moves on whenever the table is built for another shape.
    struct Integral {
        unsigned generation = 0;
        unsigned zBits = 0, rhoBits = 0;
        double G = 0.0;
    };
    static constexpr int kIntegralSlots = 2048;  // a power of two
    unsigned generation = 0;
    std::array<Integral, kIntegralSlots> integrals{};
};

}  // namespace emass

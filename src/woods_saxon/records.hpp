#pragma once
// The shared records of the Woods–Saxon calculation of one nucleus in flight.
// They are plain data; the Calculation context (calculation.hpp) holds one of
// each. Every microscopic call re-establishes all of them.
//
// Arrays that the formulas index from 1 are stored 0-based: entry i of a
// formula is element [i - 1] here, unless a field says otherwise.
#include <array>

namespace emass {

enum NucleonKind : int { Neutron = 0, Proton = 1 };

// The nucleus as the Woods–Saxon part sees it (integers truncated from the
// driver's doubles, with single-precision copies of Z and A).
struct WoodsSaxonNucleus {
    int Z = 0;
    int N = 0;
    int A = 0;
    float Zf = 0.0f;
    float Af = 0.0f;
};

// Settings of the oscillator basis and the quadrature rules.
struct BasisSettings {
    int NMAXProton = 19;
    int NMAXNeutron = 19;
    float energyCutOff = 500.0f;
    int ILPUNH = 35;
    int ILPUNL = 19;
    float hermiteTolerance = 1.0e-10f;
    float laguerreTolerance = 1.0e-10f;
    float oscillatorFactor = 1.2f;
};

// The six numbers of the deformed Woods–Saxon potential of the pass under way.
struct WoodsSaxonParameters {
    float VO = 0.0f;   // central depth, MeV (negative: attractive)
    float RO = 0.0f;   // central radius, fm
    float AVO = 0.0f;  // central diffuseness, fm
    float VSO = 0.0f;  // spin-orbit strength, MeV fm^2
    float RV = 0.0f;   // spin-orbit radius, fm
    float ASO = 0.0f;  // spin-orbit diffuseness, fm
    float oscillatorMassFactor = 0.0f;
};

// The nuclear surface R(x), x = cos(theta), and the geometry derived from it.
struct NuclearShape {
    float BETA2 = 0.0f, BETA3 = 0.0f, BETA4 = 0.0f, BETA5 = 0.0f, BETA6 = 0.0f;
    int reflectionSymmetry = 2;  // 2 = reflection-symmetric, 1 = not
    std::array<float, 7> surfaceCoefficients{};           // c0 .. c6
    std::array<float, 6> surfaceSlopeCoefficients{};      // d0 .. d5
    std::array<float, 5> surfaceCurvatureCoefficients{};  // e0 .. e4
    float U1 = 0.0f;  // z of the lower pole (units of radiusScale)
    float U2 = 0.0f;  // z of the upper pole
    float volumeConstant = 0.0f;
    float radiusScale = 0.0f;
    float centreOfMassShift = 0.0f;
};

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

// Polar data of the latest point given to surfaceDistance.
struct PointFrame {
    float r2 = 0.0f;
    float r = 0.0f;
    float cosP = 0.0f;
    float sinP = 0.0f;
    float lastCurvature = 0.0f;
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
};

}  // namespace emass

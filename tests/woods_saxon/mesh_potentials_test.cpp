// The Woods–Saxon potential of a pass at a point: the central potential on
// the surface distance, and what the spectrum of each kind is given.
#include "woods_saxon/mesh_potentials.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/surface_distance.hpp"
#include "woods_saxon/shape_setup.hpp"

namespace emass {
namespace {

// A context with the shape set up and its mesh built, as a pass of the
// microscopic driver leaves it.
void prepare(Calculation& calc, const test::Betas& b) {
    test::setUpShape(calc, b);
    calc.mesh.meshIntervals = 50;
    buildSurfaceMesh(calc.mesh, calc.shape);
}

TEST(CentralPotential, WoodsSaxonProfileOfTheSphere) {
    Calculation calc;
    prepare(calc, {});
    // Away from the surface, where the distance is good to single precision.
    for (float r : {0.0f, 0.5f, 0.9f, 1.1f, 1.5f, 3.0f, 200.0f}) {
        const float z = 0.6f * r, rho = 0.8f * r + 1e-4f;
        const double d = std::hypot(double(z), double(rho)) - 1.0;
        const double expected = -50.0 / (1.0 + std::exp(d * 7.0 / 0.7));
        EXPECT_NEAR(centralPotential(calc, z, rho), expected, 1e-3) << r;
    }
    EXPECT_FLOAT_EQ(centralPotential(calc, 0.0f, 1.0f), -25.0f);
}

// Neutrons see the central potential alone, protons the central potential
// plus the Coulomb potential; both see the same spin-orbit form factor.
TEST(MeshPotential, CoulombPotentialOnlyForProtons) {
    Calculation calc;
    prepare(calc, {0.25, 0.1, 0.05});
    calc.ws.VSO = 30.0f;
    calc.ws.RV = calc.ws.RO;
    calc.ws.ASO = calc.ws.AVO;
    for (auto [z, rho] : {std::pair{0.3f, 0.4f}, std::pair{-0.8f, 0.2f}, std::pair{1.1f, 0.9f}}) {
        calc.currentKind = Neutron;
        const MeshPotential neutron = meshPotential(calc, z, rho);
        calc.currentKind = Proton;
        const MeshPotential proton = meshPotential(calc, z, rho);
        const float central = centralPotential(calc, z, rho);
        EXPECT_EQ(neutron.central, central) << z << " " << rho;
        EXPECT_EQ(proton.central, central + coulombPotential(calc, z, rho)) << z << " " << rho;
        EXPECT_EQ(neutron.spinOrbit, spinOrbitFormFactor(calc, z, rho));
        EXPECT_EQ(proton.spinOrbit, neutron.spinOrbit);
        EXPECT_GT(proton.central, neutron.central);  // the Coulomb potential repels
    }
}

}  // namespace
}  // namespace emass

#pragma once
// A calculation context set up for a shape the way the microscopic driver
// sets it up, for the tests of the geometry and of the Woods–Saxon layer.
#include <cmath>

#include "shape/shape_reference.hpp"
#include "woods_saxon/calculation.hpp"
#include "woods_saxon/geometry_setup.hpp"

namespace emass::test {

// A context holding nucleus (Z, A), central parameters and the shape, with
// the neutron-kind geometry set up (coefficients, volume constant, quanta).
inline void setUpShape(Calculation& calc, const Betas& b, int Z = 82, int A = 208, float RO = 7.0f,
                       float AVO = 0.7f, float VO = -50.0f) {
    calc.nucleus.Z = Z;
    calc.nucleus.A = A;
    calc.nucleus.N = A - Z;
    calc.nucleus.Zf = static_cast<float>(Z);
    calc.nucleus.Af = static_cast<float>(A);
    calc.ws.VO = VO;
    calc.ws.RO = RO;
    calc.ws.AVO = AVO;
    calc.shape.BETA2 = static_cast<float>(b.b2);
    calc.shape.BETA3 = static_cast<float>(b.b3);
    calc.shape.BETA4 = static_cast<float>(b.b4);
    calc.shape.BETA5 = static_cast<float>(b.b5);
    calc.shape.BETA6 = static_cast<float>(b.b6);
    const bool asymmetric =
        std::fabs(calc.shape.BETA3) > 1.0e-9f || std::fabs(calc.shape.BETA5) > 1.0e-9f;
    calc.shape.reflectionSymmetry = asymmetric ? ReflectionSymmetry::Asymmetric : ReflectionSymmetry::Symmetric;
    calc.currentKind = Neutron;
    float perp = 0.0f, axial = 0.0f;
    setupGeometry(calc, perp, axial);
}

}  // namespace emass::test

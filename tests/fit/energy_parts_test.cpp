// The energy formed from the parts of an evaluation is the evaluation's own
// energy, bit for bit, for the parameters it was made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "program/parameter_sets.hpp"
#include "energy/total_energy.hpp"
#include "fit/energy_parts.hpp"

namespace emass::fit {
namespace {

struct Case {
    const char* name;
    ModelParameters params;
    double A, Z;
    ShapeVector x;  // NDIM 4: beta2, beta3, beta4, beta6
};

ShapeVector shape(double b2, double b3, double b4, double b6) {
    ShapeVector x{};
    x[0] = b2;
    x[1] = b3;
    x[2] = b4;
    x[3] = b6;
    return x;
}

TEST(EnergyFromParts, EqualsTotalEnergyExactlyForTheEvaluationsOwnParameters) {
    const ModelParameters kr = krParameterSet().params, krStar = krStarParameterSet().params;
    const std::vector<Case> cases = {
        {"208Pb spherical KR", kr, 208, 82, shape(0, 0, 0, 0)},
        {"240Pu deformed KR", kr, 240, 94, shape(0.23, 0.0, 0.09, -0.02)},
        {"octupole KR*", krStar, 224, 88, shape(0.15, 0.11, 0.1, 0.01)},
        {"oblate odd-A KR*", krStar, 197, 79, shape(-0.12, 0.0, -0.03, 0.0)},
        {"odd-odd N = Z KR*", krStar, 50, 25, shape(0.05, 0.0, 0.02, 0.0)},
        {"beta2 above its bound", kr, 250, 98, shape(0.75, 0.0, 0.1, 0.0)},
        {"beta2 below its bound", krStar, 180, 72, shape(-0.9, 0.02, 0.0, 0.01)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> answers;
        std::ostringstream console;
        ModelParameters params = c.params;
        EnergyContext ctx{&params, 4, c.A, c.Z, 0.0, &console,
                          [&answers](const MicroscopicRequest& r) {
                              // A shell correction that depends on the request.
                              const double v = std::sin(r.Z * 0.37 + r.kind * 1.3 + r.depth * 0.011) * 4.0 +
                                               r.beta2 - 0.5 * r.beta4;
                              answers.push_back(v);
                              return v;
                          }};
        const double E = totalEnergy(ctx, c.x);
        ASSERT_TRUE(answers.size() == 2 || answers.size() == 4);
        const double S = answers[0] + answers[1];
        const double M = answers.size() == 4 ? answers[2] + answers[3] : 0.0;
        const PartsEnergy parts = energyFromParts(c.params, c.A, c.Z, c.x[0], c.x[1], c.x[2], c.x[3], S, M);
        EXPECT_EQ(parts.E, E);
        EXPECT_EQ(parts.Esh, ctx.Esh);
        // The trace line prints the held beta2, and the parts give the same
        // energy from the held value as from the value asked for.
        const double held = std::clamp(c.x[0], -0.6000000238418579, 0.6000000238418579);
        EXPECT_EQ(energyFromParts(c.params, c.A, c.Z, held, c.x[1], c.x[2], c.x[3], S, M).E, E);
    }
}

TEST(EnergyFromParts, SphericalShapeHasNoDeformationFactor) {
    const ModelParameters p = krParameterSet().params;
    const PartsEnergy e = energyFromParts(p, 120, 50, 0, 0, 0, 0, -3.0, 0.0);
    EXPECT_EQ(e.deformation, 1.0);
    EXPECT_EQ(e.E, e.Esh + e.ELD);
    EXPECT_EQ(e.Esh, p.c1 * -3.0);
}

}  // namespace
}  // namespace emass::fit

// The microscopic correction driver: the two passes of a proton call, the
// truncation of A and Z, the threshold of the odd multipoles, and no state
// carried from one call to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "numeric/pairing.hpp"
#include "numeric/shell_correction.hpp"
#include "spectrum/spectrum_fixture.hpp"

namespace emass {
namespace {

using testing::lead208;
using testing::runMicroscopic;
using testing::Shape;

TEST(MicroscopicCorrection, ProtonCallKeepsTheGeometryOfTheNeutronPass) {
    Calculation calc;
    const Shape shape{0.25, 0, 0.08, 0, -0.02};
    const double neutron = runMicroscopic(calc, Neutron, lead208(Proton), shape);
    const float volume = calc.shape.volumeConstant;
    const float perp = calc.spectrum->hbarOmegaPerp, axial = calc.spectrum->hbarOmegaZ;
    EXPECT_LT(axial, perp);  // prolate
    const double proton = runMicroscopic(calc, Proton, lead208(Proton), shape);
    EXPECT_EQ(calc.shape.volumeConstant, volume);
    EXPECT_EQ(calc.spectrum->hbarOmegaPerp, perp);
    EXPECT_EQ(calc.spectrum->hbarOmegaZ, axial);
    EXPECT_EQ(calc.currentKind, Proton);
    EXPECT_NE(neutron, proton);

    // Nothing carries over between calls: the same call gives the same bits.
    EXPECT_EQ(runMicroscopic(calc, Neutron, lead208(Proton), shape), neutron);
    Calculation fresh;
    EXPECT_EQ(runMicroscopic(fresh, Proton, lead208(Proton), shape), proton);
}

// With a pairing method the call adds to the shell correction (the same
// bits as the call without) the pairing correction of the same levels with
// the smoothed density of the shell correction; 208Pb's closed shells have
// no gap, so the correction is minus the average, above 0.
TEST(MicroscopicCorrection, PairingAddsTheCorrectionOfTheSameLevels) {
    for (const int kind : {Neutron, Proton}) {
        for (const PairingMethod method : {PairingMethod::Bcs, PairingMethod::LipkinNogami}) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " method " << static_cast<int>(method));
            Calculation calc;
            const Shape shape{0.12, 0, 0.02, 0, 0};
            const MicroscopicRequest plain = testing::requestOf(kind, lead208(kind), shape);
            const double shell = microscopicCorrection(calc, plain);
            MicroscopicRequest asked = plain;
            asked.pairing = static_cast<int>(method);
            asked.pairingGap = 4.8;
            const double with = microscopicCorrection(calc, asked);
            const SpectrumWorkspace& ws = *calc.spectrum;
            const int n = kind == Proton ? 82 : 126;
            const ShellCorrectionResult sc = levelShellCorrectionDetailed(208, n, ws.levelEnergy.data());
            EXPECT_EQ(static_cast<double>(sc.value), shell);
            const PairingCorrection p = pairingCorrection(
                method, 4.8, n, std::span<const float>(ws.levelEnergy.data(), kShellCorrectionLevels),
                sc.smoothedDensity);
            EXPECT_EQ(with, shell + p.value);
            EXPECT_TRUE(std::isfinite(p.value));
            EXPECT_GT(p.density, 0.5);
            EXPECT_LT(p.average, -0.3);
            EXPECT_NE(p.value, 0.0);
        }
        Calculation calc;
        const Shape sphere{};
        MicroscopicRequest asked = testing::requestOf(kind, lead208(kind), sphere);
        asked.pairing = static_cast<int>(PairingMethod::Bcs);
        asked.pairingGap = 4.8;
        microscopicCorrection(calc, asked);
        const SpectrumWorkspace& ws = *calc.spectrum;
        const int n = kind == Proton ? 82 : 126;
        const ShellCorrectionResult sc = levelShellCorrectionDetailed(208, n, ws.levelEnergy.data());
        const PairingCorrection p = pairingCorrection(
            PairingMethod::Bcs, 4.8, n, std::span<const float>(ws.levelEnergy.data(), kShellCorrectionLevels),
            sc.smoothedDensity);
        EXPECT_TRUE(p.solution.collapsed);
        EXPECT_DOUBLE_EQ(p.value, -p.average);
        EXPECT_GT(p.value, 0.3);
    }
}

TEST(MicroscopicCorrection, MassAndChargeAreTruncatedAndOddMultipolesAboveTheThreshold) {
    Calculation calc;
    const testing::Potential p = lead208(Neutron);
    const double A = 208.9, Z = 82.7, threshold = 1.0e-9, b5 = 2.0e-9;
    microscopicCorrection(calc, {A, Z, 0.0, threshold, 0.0, 0.0, 0.0, p.depth, p.radius, p.diffuseness, p.lambda,
                                 Neutron});
    EXPECT_EQ(calc.nucleus.A, 208);
    EXPECT_EQ(calc.nucleus.Z, 82);
    EXPECT_EQ(calc.nucleus.N, 126);
    EXPECT_EQ(calc.shape.reflectionSymmetry, ReflectionSymmetry::Symmetric);  // |BETA3| = 1.0e-9 is not above it
    EXPECT_EQ(calc.mesh.scanLimit, 27);
    microscopicCorrection(calc, {A, Z, 0.0, 0.0, 0.0, b5, 0.0, p.depth, p.radius, p.diffuseness, p.lambda, Neutron});
    EXPECT_EQ(calc.shape.reflectionSymmetry, ReflectionSymmetry::Asymmetric);
    EXPECT_EQ(calc.mesh.scanLimit, 51);
}

// A context reuses from call to call what depends on the settings alone (the
// quadrature rules and the tables at their nodes) and on the shape alone (the
// surface at the nodes of the Coulomb integral). Going back and forth between
// reflection-symmetric and asymmetric shapes, kinds and nuclei, every call
// gives the bits of the same call in a fresh context.
TEST(MicroscopicCorrection, ReusedContextGivesTheBitsOfAFreshOne) {
    struct Call {
        int kind;
        Shape shape;
        int A, Z;
    };
    const Call calls[] = {
        {Proton, {0.2, 0, 0.05}, 208, 82},    {Proton, {0.2, 0.06, 0.05}, 208, 82},
        {Neutron, {0.2, 0, 0.05}, 208, 82},   {Proton, {0.2, 0, 0.05}, 208, 82},
        {Proton, {-0.1, 0, 0.02}, 160, 64},   {Neutron, {0.2, 0.06, 0.05}, 208, 82},
    };
    Calculation reused;
    for (const Call& c : calls) {
        const double value = runMicroscopic(reused, c.kind, lead208(c.kind), c.shape, c.A, c.Z);
        Calculation fresh;
        EXPECT_EQ(value, runMicroscopic(fresh, c.kind, lead208(c.kind), c.shape, c.A, c.Z))
            << "kind " << c.kind << " beta2 " << c.shape.beta2 << " beta3 " << c.shape.beta3 << " A " << c.A;
    }
}

// A shape or potential beyond single precision leaves a spectrum of no
// meaning: the call stops with a stop text after a record saying
// why, instead of returning a shell correction made of NaN.
TEST(MicroscopicCorrection, SpectrumThatCannotBeTrustedStops) {
    struct Case {
        const char* what;
        MicroscopicRequest request;
        const char* stopText;
        SpectrumNotSound record;
    };
    const testing::Potential n = lead208(Neutron);
    const testing::Potential p = lead208(Proton);
    const SpectrumNotSound kNeutrons{Neutron, SpectrumNotSound::Reason::BlockNotConverged};
    const SpectrumNotSound kProtons{Proton, SpectrumNotSound::Reason::BlockNotConverged};
    const Case cases[] = {
        {"beta2 1e40", {16, 8, 1e40, 0, 0, 0, 0, n.depth, n.radius, n.diffuseness, n.lambda, Neutron}, "QLNOCONV",
         kNeutrons},
        {"depth -1e300", {16, 8, 0.1, 0, 0, 0, 0, -1e300, n.radius, n.diffuseness, n.lambda, Neutron}, "QLNOCONV",
         kNeutrons},
        {"spin-orbit strength 1e300", {16, 8, 0.1, 0, 0, 0, 0, n.depth, n.radius, n.diffuseness, 1e300, Neutron},
         "QLNOCONV", kNeutrons},
        {"protons at depth -1e300", {208, 82, 0.1, 0, 0, 0, 0, -1e300, p.radius, p.diffuseness, p.lambda, Proton},
         "QLNOCONV", kProtons},
    };
    for (const Case& c : cases) {
        Calculation calc;
        try {
            const double value = microscopicCorrection(calc, c.request);
            ADD_FAILURE() << c.what << ": no stop, shell correction " << value;
        } catch (const StopError& e) {
            EXPECT_EQ(e.stopText(), c.stopText) << c.what;
        }
        // The records of the unconverged blocks, then the explanation.
        const std::vector<CalculationEvent>& records = calc.ownRecords.events;
        ASSERT_GE(records.size(), 2u) << c.what;
        EXPECT_EQ(records.back(), CalculationEvent(c.record)) << c.what;
        EXPECT_TRUE(std::holds_alternative<BlockNotConverged>(records.front())) << c.what;
    }
}

}  // namespace
}  // namespace emass

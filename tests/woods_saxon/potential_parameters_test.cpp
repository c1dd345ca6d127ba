// The spin-orbit part of the Woods–Saxon parameters.
#include "woods_saxon/potential_parameters.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace emass {
namespace {

WoodsSaxonParameters central(float VO, float RO, float AVO) {
    WoodsSaxonParameters ws;
    ws.VO = VO;
    ws.RO = RO;
    ws.AVO = AVO;
    return ws;
}

// VO is negative but VSO comes out positive: the strength takes the magnitude of the depth. The
// radius and diffuseness of the spin-orbit term are copied from RO and AVO.
TEST(SetupPotentialParameters, LeadSpinOrbitStrengthAndFormFactor) {
    WoodsSaxonParameters ws = central(-47.4784f, 7.0f, 0.7f);
    setupPotentialParameters(ws, 26.3163, 82, 126);
    // 0.25 * 0.044171 * 26.3163 * 47.4784 / (207/208)^2
    EXPECT_NEAR(ws.VSO, 13.9311, 5e-4);
    EXPECT_EQ(ws.RV, 7.0f);
    EXPECT_EQ(ws.ASO, 0.7f);
    EXPECT_EQ(ws.oscillatorMassFactor, 0.5f);
    EXPECT_EQ(ws.VO, -47.4784f);
}

TEST(SetupPotentialParameters, RecoilFactorAndZeroStrength) {
    // A = 2: (A / (A - 1))^2 = 4 exactly.
    WoodsSaxonParameters ws = central(-40.0f, 1.5f, 0.6f);
    setupPotentialParameters(ws, 10.0, 1, 1);
    EXPECT_FLOAT_EQ(ws.VSO, 4.0f * 0.25f * 0.044171f * 10.0f * 40.0f);
    // The same object is set up again, so this also shows that VSO is replaced, not added to the
    // earlier 17.6684.
    setupPotentialParameters(ws, 0.0, 1, 1);
    EXPECT_EQ(ws.VSO, 0.0f);
}

// The pairs give A = 1, 0 and -1. Only A = 1 makes A - 1 zero; A = -1 would give a finite factor
// of 0.25, so testing for a zero divisor is not enough.
TEST(SetupPotentialParameters, FewerThanTwoNucleonsAreRejected) {
    for (auto [Z, N] : {std::pair{1, 0}, std::pair{0, 0}, std::pair{1, -2}}) {
        WoodsSaxonParameters ws = central(-40.0f, 1.5f, 0.6f);
        EXPECT_THROW(setupPotentialParameters(ws, 10.0, Z, N), StopError) << Z << " " << N;
    }
}

}  // namespace
}  // namespace emass

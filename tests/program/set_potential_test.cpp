// The potential a set gives a nucleus: that of the nucleus itself (not of
// its mirror) at the sphere, for the kind asked, and another for each set.
#include <gtest/gtest.h>

#include "program/set_potential.hpp"

namespace emass {
namespace {

TEST(SetPotential, TheRequestOfTheNucleusAtTheSphere) {
    for (const char* set : {"KR", "KR*"}) {
        // 168Er has more neutrons than protons: its mirror would be another nucleus.
        const MicroscopicRequest n = setPotential(set, 168, 68, Neutron);
        const MicroscopicRequest p = setPotential(set, 168, 68, Proton);
        for (const MicroscopicRequest& r : {n, p}) {
            EXPECT_EQ(r.A, 168.0) << set;
            EXPECT_EQ(r.Z, 68.0) << set;
            EXPECT_EQ(r.beta2, 0.0) << set;
            EXPECT_EQ(r.beta4, 0.0) << set;
            EXPECT_GT(r.radius, 0.0) << set;
        }
        EXPECT_EQ(n.kind, Neutron);
        EXPECT_EQ(p.kind, Proton);
        // The isovector part of the depth binds the fewer protons more deeply.
        EXPECT_LT(p.depth, n.depth) << set;
    }
    EXPECT_NE(setPotential("KR", 168, 68, Neutron).depth, setPotential("KR*", 168, 68, Neutron).depth);
}

}  // namespace
}  // namespace emass

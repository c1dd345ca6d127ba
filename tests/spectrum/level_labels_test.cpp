// The names of a level: Omega[N nz Lambda] and n l j, in the notation of the
// level schemes, with the cases where one digit or one letter is not enough.
#include <gtest/gtest.h>

#include <string>

#include "spectrum/level_labels.hpp"

namespace emass {
namespace {

LevelComposition made(int N, int nZ, int lambda, int n, int l, int twoJ) {
    LevelComposition c;
    c.N = N;
    c.nZ = nZ;
    c.lambda = lambda;
    c.n = n;
    c.l = l;
    c.twoJ = twoJ;
    return c;
}

TEST(LevelLabels, AsymptoticAndSphericalNames) {
    const struct {
        int twoOmega;
        LevelComposition c;
        const char* asymptotic;
        const char* spherical;
    } cases[] = {
        {1, made(5, 2, 1, 3, 1, 1), "1/2[521]", "3p1/2"},
        {13, made(6, 0, 6, 1, 6, 13), "13/2[606]", "1i13/2"},
        {15, made(7, 0, 7, 1, 7, 15), "15/2[707]", "1j15/2"},     // j for l = 7
        {1, made(11, 0, 1, 2, 8, 17), "1/2[11,0,1]", "2k17/2"},  // two digits: commas
        {3, made(9, 10, 1, 1, 13, 27), "3/2[9,10,1]", "1q27/2"},   // p passed over
        {45, made(22, 0, 22, 1, 22, 45), "45/2[22,0,22]", "1(22)45/2"},  // past the letters
        {1, made(4, 4, 0, 0, -1, 0), "1/2[440]", "-"},  // no spherical content to tell
    };
    for (const auto& k : cases) {
        EXPECT_EQ(asymptoticLabel(k.twoOmega, k.c), k.asymptotic);
        EXPECT_EQ(sphericalLabel(k.c), k.spherical);
    }
}

}  // namespace
}  // namespace emass

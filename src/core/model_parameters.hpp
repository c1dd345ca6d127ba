#pragma once
namespace emass {

// The fifteen values of a parameter set; read-only after the dialogue.
struct ModelParameters {
    double av = 0, as = 0, ac = 0, csym = 0, kappa = 0, apair = 0, g1 = 0, g2 = 0, c1 = 0;
    double V0 = 0, R0 = 0, A0 = 0, Xlam0 = 0, ZCOUL = 0;
    int IMIRR = 0;
};

}  // namespace emass

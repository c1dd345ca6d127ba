#pragma once
#include <string>

namespace emass {

// The fifteen values of a parameter set; read-only after the dialogue.
struct ModelParameters {
    double av = 0, as = 0, ac = 0, csym = 0, kappa = 0, apair = 0, g1 = 0, g2 = 0, c1 = 0;
    double V0 = 0, R0 = 0, A0 = 0, Xlam0 = 0, ZCOUL = 0;
    int IMIRR = 0;
};

// The first value of a set the model cannot use, as every reader of a set
// (INPUT.KR, the header of a details file) refuses it: a radius R0 and a
// diffuseness A0 above 0, IMIRR 0 or 1. Empty when the set can be used;
// `number` writes a value for the message.
template <class Number>
std::string unusableParameter(const ModelParameters& p, Number number) {
    if (!(p.R0 > 0.0)) return "the radius parameter R0 = " + number(p.R0) + " must be above 0";
    if (!(p.A0 > 0.0)) return "the diffuseness A0 = " + number(p.A0) + " must be above 0";
    if (p.IMIRR != 0 && p.IMIRR != 1) {
        return "IMIRR = " + std::to_string(p.IMIRR) + " is not 0 (no mirror nucleus) or 1 (the mirror nucleus added)";
    }
    return std::string();
}

}  // namespace emass

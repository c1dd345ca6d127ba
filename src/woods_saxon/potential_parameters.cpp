#include "woods_saxon/potential_parameters.hpp"

#include <string>

#include "core/errors.hpp"

namespace emass {

void setupPotentialParameters(WoodsSaxonParameters& ws, double spinOrbitLambda, int Z, int N) {
    // (A - 1) / A vanishes at A = 1 and changes sign below: there is no
    // meaningful recoil factor for fewer than two nucleons.
    if (Z + N < 2) {
        throw StopError("MASS NUMBER " + std::to_string(Z + N) +
                        " BELOW 2: NO WOODS-SAXON SPIN-ORBIT STRENGTH");
    }

    ws.oscillatorMassFactor = 0.5f;
    const float A = static_cast<float>(Z + N);
    const float f = (A - 1.0f) / A;
    // The spin-orbit form factor has the radius and diffuseness of the central one.
    ws.RV = ws.RO;
    ws.ASO = ws.AVO;
    // 0.25 * 0.044171 fm^2 = (hbar / 2mc)^2; 1 / f^2 = (A / (A - 1))^2.
    const float lambda = static_cast<float>(spinOrbitLambda);
    ws.VSO = -(0.25f * 0.044171f * lambda * ws.VO) / (f * f);
}

}  // namespace emass

#pragma once
// The arguments of one microscopic (shell-correction) call: what the energy
// evaluation asks of the Woods–Saxon calculation.
namespace emass {

// The twelve arguments of one microscopic call, in their order; the shell
// correction of the kind (MeV) is the result of the call.
struct MicroscopicRequest {
    double A;
    double Z;  // proton number (N in the mirror calls)
    double beta2, beta3, beta4, beta5, beta6;
    double depth;
    double radius;
    double diffuseness;
    double spinOrbitLambda;
    int kind;  // 0 = neutrons, 1 = protons
};

}  // namespace emass

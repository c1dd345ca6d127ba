#pragma once
namespace emass {

// Settings of the oscillator basis and the quadrature rules.
struct BasisSettings {
    int NMAXProton = 19;
    int NMAXNeutron = 19;
    float energyCutOff = 500.0f;
    int ILPUNH = 35;
    int ILPUNL = 19;
    float hermiteTolerance = 1.0e-10f;
    float laguerreTolerance = 1.0e-10f;
    float oscillatorFactor = 1.2f;
};

}  // namespace emass

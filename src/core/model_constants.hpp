#pragma once
// Constants the model is written with, each defined once. They are single
// precision, as the arithmetic that uses them is; where a double takes one,
// the float is widened exactly. Two values of 1/3 are kept on purpose: the
// shapes and the oscillator quanta use 1/3 to float precision, the
// macroscopic energy the six digits its formulas are written with, and each
// result depends on its own.
namespace emass {

// hbar omega0 = 41 MeV / A^(1/3): the quantum of the spherical oscillator
// basis, and the scale of the width of the shell-correction smoothing.
inline constexpr float kOscillatorConstant = 41.0f;  // MeV

// 1/3 to float precision (0.33333334): the volume of a shape, A^(1/3) of the
// oscillator quantum, the deformed quanta.
inline constexpr float kOneThird = 1.0f / 3.0f;
// 1/3 and 2/3 as the macroscopic energy writes them, to six digits
// (A^0.333333, A^0.666667); they differ from 1/3 and 2/3 in the seventh.
inline constexpr float kOneThirdSixDigits = 0.333333f;
inline constexpr float kTwoThirdsSixDigits = 0.666667f;

// The conversion between an energy (negative binding energy) and an atomic
// mass excess, M = E - 0.7824552 Z + 8.0713984 A (MeV): the neutron's mass
// excess and the neutron-hydrogen mass difference in u, and the atomic mass
// unit. These are the values of the result tables (Mth, Eexp) and of
// everything compared with them; the derived quantities of `emass derive`
// take the 2020 mass excesses of the particles instead
// (analysis/derived_quantities.hpp).
inline constexpr double kNeutronExcessU = static_cast<double>(0.008665f);          // u
inline constexpr double kNeutronHydrogenDifferenceU = static_cast<double>(0.00084f);  // u
inline constexpr double kAtomicMassUnitMeV = static_cast<double>(931.4943f);        // MeV
// The conversion as the outputs' notes and help texts state it: its two
// coefficients to seven decimals.
inline constexpr const char* kTheoryMassFormula = "Eth - 0.7824552 Z + 8.0713984 A";

}  // namespace emass

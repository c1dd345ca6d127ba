#pragma once
// Whether and how the pairing correction from the single-particle levels is
// added to the shell correction, and the constant of its average gap.
#include <optional>
#include <string_view>

namespace emass {

// None keeps the shell correction alone (the classic model); Bcs and
// LipkinNogami add the pairing correction of each kind computed with that
// method, minus its average over the smoothed level density.
enum class PairingMethod : int { None = 0, Bcs = 1, LipkinNogami = 2 };

// The average gap of a kind with n nucleons is gapConstant / n^(1/3) (MeV);
// the pairing strength of each shape is fixed by it.
inline constexpr double kDefaultPairingGapConstant = 4.8;  // MeV

struct PairingSettings {
    PairingMethod method = PairingMethod::None;
    double gapConstant = kDefaultPairingGapConstant;
    bool enabled() const { return method != PairingMethod::None; }
};

// The names the options and the settings file use for the methods.
inline constexpr std::string_view pairingMethodName(PairingMethod m) {
    switch (m) {
        case PairingMethod::Bcs: return "bcs";
        case PairingMethod::LipkinNogami: return "lipkin-nogami";
        case PairingMethod::None: break;
    }
    return "none";
}

inline constexpr std::optional<PairingMethod> pairingMethodNamed(std::string_view name) {
    if (name == "none") return PairingMethod::None;
    if (name == "bcs") return PairingMethod::Bcs;
    if (name == "lipkin-nogami" || name == "ln") return PairingMethod::LipkinNogami;
    return std::nullopt;
}

}  // namespace emass

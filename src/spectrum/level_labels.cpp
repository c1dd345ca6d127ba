#include "spectrum/level_labels.hpp"

#include <string_view>

namespace emass {
namespace {

// Spectroscopic letters of l = 0, 1, 2, ... (j stands for l = 7, as in the
// nuclear level schemes, and letters already used are passed over).
constexpr std::string_view kOrbitalLetters = "spdfghijklmnoqrtuvwxyz";

// 2j or 2 Omega as a fraction: "13/2".
std::string half(int twice) { return std::to_string(twice) + "/2"; }

}  // namespace

std::string asymptoticLabel(int twoOmega, const LevelComposition& c) {
    const bool wide = c.N > 9 || c.nZ > 9 || c.lambda > 9;
    const std::string gap = wide ? "," : "";
    return half(twoOmega) + "[" + std::to_string(c.N) + gap + std::to_string(c.nZ) + gap +
           std::to_string(c.lambda) + "]";
}

std::string sphericalLabel(const LevelComposition& c) {
    if (c.l < 0) return "-";
    std::string label = std::to_string(c.n);
    if (c.l < static_cast<int>(kOrbitalLetters.size())) {
        label += kOrbitalLetters[static_cast<std::size_t>(c.l)];
    } else {
        label += '(';
        label += std::to_string(c.l);
        label += ')';
    }
    return label + half(c.twoJ);
}

}  // namespace emass

#include "spectrum/odd_nucleon.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "numeric/pairing.hpp"

namespace emass {
namespace {

// Another level of other Omega or parity within the tolerance of level
// `index`: the levels sorted by energy, the degenerate ones are neighbours.
bool degenerateAt(const LevelRecord* levels, int count, int index) {
    const LevelRecord& own = levels[index];
    for (int step : {-1, 1}) {
        for (int j = index + step; j >= 0 && j < count; j += step) {
            const LevelRecord& other = levels[j];
            if (std::fabs(other.energy - own.energy) > kDegenerateLevelTolerance) break;
            if (other.twoOmega != own.twoOmega || other.parity != own.parity) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<OddNucleonLevel> oddNucleonLevel(const LevelRecord* levels, int count, int nucleons) {
    if (nucleons <= 0 || nucleons % 2 == 0) return std::nullopt;
    const int index = (nucleons - 1) / 2;
    if (index >= count) return std::nullopt;
    OddNucleonLevel out;
    out.index = index;
    out.degenerate = degenerateAt(levels, count, index);
    return out;
}

std::optional<OddNucleonLevel> quasiparticleOddNucleonLevel(const LevelRecord* levels, int count, int nucleons,
                                                            PairingMethod method, double strength) {
    const std::optional<OddNucleonLevel> plain = oddNucleonLevel(levels, count, nucleons);
    if (!plain || nucleons < 3 || method == PairingMethod::None || !(strength > 0.0) || !std::isfinite(strength)) {
        return plain;
    }
    const PairingWindow w = pairingWindow(nucleons, count);
    const int K = w.halfWidth;
    const int last = w.first + 2 * K;  // the window: first .. last, the plain level among them
    // The sharp energy of the pairs, which solvePairing gives its energy
    // relative to: 2 e a pair (less G a pair for Lipkin-Nogami, whose
    // functional keeps the self-energy).
    const double selfEnergy = method == PairingMethod::LipkinNogami ? strength : 0.0;
    std::vector<double> others;
    others.reserve(static_cast<std::size_t>(2 * K));
    const auto total = [&](int k) {
        others.clear();
        for (int j = w.first; j <= last; ++j) {
            if (j != k) others.push_back(static_cast<double>(levels[j].energy));
        }
        // The list is ascending: its first K levels are the sharp pairs.
        double sharp = 0.0;
        for (int j = 0; j < K; ++j) sharp += 2.0 * others[static_cast<std::size_t>(j)] - selfEnergy;
        const PairingSolution s = solvePairing(method, others, K, strength);
        return std::pair<double, PairingSolution>{static_cast<double>(levels[k].energy) + s.energy + sharp, s};
    };
    std::vector<double> energies(static_cast<std::size_t>(2 * K + 1), std::numeric_limits<double>::infinity());
    std::vector<PairingSolution> solutions(energies.size());
    for (int k = w.first; k <= last; ++k) {
        auto [e, s] = total(k);
        if (std::isfinite(e)) {
            energies[static_cast<std::size_t>(k - w.first)] = e;
            solutions[static_cast<std::size_t>(k - w.first)] = s;
        }
    }
    const double plainEnergy = energies[static_cast<std::size_t>(plain->index - w.first)];
    if (!std::isfinite(plainEnergy)) return plain;
    const double lowest = *std::min_element(energies.begin(), energies.end());
    int chosen = plain->index;
    if (plainEnergy - lowest > kDegenerateLevelTolerance) {
        for (int k = w.first; k <= last; ++k) {
            if (energies[static_cast<std::size_t>(k - w.first)] - lowest <= kDegenerateLevelTolerance) {
                chosen = k;
                break;
            }
        }
    }
    OddNucleonLevel out;
    out.index = chosen;
    out.degenerate = degenerateAt(levels, count, chosen);
    out.gain = plainEnergy - energies[static_cast<std::size_t>(chosen - w.first)];
    out.gap = solutions[static_cast<std::size_t>(chosen - w.first)].gap;
    out.fermi = solutions[static_cast<std::size_t>(chosen - w.first)].fermi;
    return out;
}

}  // namespace emass

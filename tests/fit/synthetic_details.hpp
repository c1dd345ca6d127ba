#pragma once
// Details of nuclei made up for fits whose answer is known: nuclei along
// the valley of stability with shapes and shell sums from a fixed
// pseudo-random sequence, and their energies formed from these parts with a
// given parameter set.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/model_parameters.hpp"
#include "energy/total_energy.hpp"
#include "fit/details_file.hpp"

namespace emass::fit::testing {

// A small linear congruential sequence, the same on every machine.
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : state_(seed) {}
    double uniform(double lo, double hi) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = static_cast<double>(state_ >> 11) / 9007199254740992.0;
        return lo + (hi - lo) * u;
    }

private:
    std::uint64_t state_;
};

// The parts of one nucleus at `p`: ELD, deformation, Esh and Eth formed
// from the shape and the shell sums.
inline NucleusDetails withEnergy(NucleusDetails d, const ModelParameters& p) {
    const EnergyEvaluation e = energyFromParts(p, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M);
    d.ELD = e.ELD;
    d.deformation = e.stiffness;
    d.Esh = e.Esh;
    d.Eth = e.energy;
    return d;
}

// `count` nuclei from 16O upwards, several isotopes per element around the
// valley, deformed and spherical ones, with shell sums of a few MeV and,
// when p.IMIRR is 1, mirror sums.
inline std::vector<NucleusDetails> syntheticNuclei(std::size_t count, const ModelParameters& p,
                                                   std::uint64_t seed = 12345) {
    Sequence r(seed);
    std::vector<NucleusDetails> out;
    for (int Z = 8; out.size() < count; ++Z) {
        const int Zc = 8 + (Z - 8) % 92;  // wraps round for very long lists
        const double valleyN = Zc + 0.0062 * std::pow(Zc + Zc * 1.0, 5.0 / 3.0);
        for (int k = -3; k <= 3 && out.size() < count; ++k) {
            NucleusDetails d;
            d.Z = Zc;
            d.A = Zc + std::round(valleyN) + k + 7 * ((Z - 8) / 92);  // other isotopes on each round
            d.beta2 = r.uniform(0.0, 1.0) < 0.3 ? 0.0 : r.uniform(-0.25, 0.35);
            d.beta3 = r.uniform(0.0, 1.0) < 0.8 ? 0.0 : r.uniform(-0.1, 0.1);
            d.beta4 = r.uniform(-0.08, 0.12);
            d.beta6 = r.uniform(-0.03, 0.03);
            d.S = r.uniform(-12.0, 6.0);
            d.M = p.IMIRR == 1 && 2 * d.Z != d.A ? r.uniform(-8.0, 4.0) : 0.0;
            out.push_back(withEnergy(d, p));
        }
    }
    return out;
}

}  // namespace emass::fit::testing

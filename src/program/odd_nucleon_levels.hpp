#pragma once
// The ground-state spin and parity of a nucleus from the single-particle
// levels of its odd nucleons at a shape, with the potentials the energy of a
// parameter set passes to its microscopic calls there.
//
// The odd nucleon of a kind is in the level above the pairs
// (spectrum/odd_nucleon.hpp), or by the lowest-quasiparticle rule in the
// level whose blocking in the pairing of the kind's levels gives the lowest
// energy (quasiparticleOddNucleonLevel there). The spin and parity of the nucleus:
//   even-even                 0+;
//   odd-A, deformed shape     Omega and parity of the odd nucleon's level;
//   odd-A, spherical shape    j and parity (-1)^l of its spherical content;
//   odd-odd, deformed shape   K of the Gallagher-Moszkowski rule: the
//                             intrinsic spins of the odd proton and neutron
//                             parallel, K = Omega_p + Omega_n when their
//                             Sigma (= Omega - Lambda of the asymptotic
//                             labels) are equal, |Omega_p - Omega_n| when
//                             not; parity pi_p pi_n. J = K, also for K = 0,
//                             where the order of the J = 0 and J = 1 members
//                             of the band is not decided here;
//   odd-odd, spherical shape  not given (the coupling of j_p and j_n).
// For a shape without reflection symmetry the levels have no parity; the
// parity of a level is then that of its largest component, (-1)^N.
#include <optional>
#include <string>

#include "core/model_parameters.hpp"
#include "core/nucleon_kind.hpp"
#include "core/pairing_settings.hpp"
#include "core/shape_vector.hpp"
#include "spectrum/level_composition.hpp"
#include "woods_saxon/calculation.hpp"

namespace emass {

struct OddNucleonState {
    int nucleons = 0;      // the odd number of nucleons of the kind
    int index = 0;         // of its level in the ascending list, from 0
    float energy = 0.0f;   // of its level, MeV
    int twoOmega = 0;
    int parity = 0;        // +1 or -1 (of the largest component when the shape has no parity)
    bool degenerate = false;  // another level of other Omega or parity at the same energy
    // The lowest-quasiparticle rule: how much lower the blocked energy is
    // than with the level above the pairs blocked (MeV), and the gap of the
    // pairs (MeV); 0 for the plain rule.
    double gain = 0.0;
    double gap = 0.0;
    LevelComposition composition;

    std::string asymptoticLabel() const;  // Omega[N nz Lambda]
    std::string sphericalLabel() const;   // n l j, or "-"
};

struct OddNucleonLevels {
    std::optional<OddNucleonState> neutron, proton;  // for an odd N, an odd Z
};

// Which level the odd nucleon of a kind takes: the one above the pairs, or
// the one of lowest blocked pairing energy with `pairing` (its method BCS or
// Lipkin-Nogami, the strength fixed by its average gap at each shape as the
// pairing correction fixes it).
enum class OddLevelChoice { nextLevel, quasiparticle };
struct OddLevelRule {
    OddLevelChoice choice = OddLevelChoice::nextLevel;
    PairingSettings pairing{PairingMethod::Bcs, kDefaultPairingGapConstant};
};

// The levels of the odd nucleons of (A, Z) at `shape` (the first NDIM
// components are the varied coefficients, as the search takes them), with
// the potentials the energy of `params` passes at that shape. Stops of the
// microscopic calls are thrown as they are (StopError).
OddNucleonLevels oddNucleonLevels(Calculation& calc, const ModelParameters& params, int NDIM, int A, int Z,
                                  const ShapeVector& shape, const OddLevelRule& rule = {});

enum class SpinRule { evenEven, deformedOdd, sphericalOdd, gallagherMoszkowski };

struct GroundStateSpin {
    int twoJ = 0;
    int parity = 1;
    SpinRule rule = SpinRule::evenEven;
};

// "7/2-", "0+", "3-".
std::string spinParityText(int twoJ, int parity);

// The spin and parity the rules above give; nothing for a spherical odd-odd
// nucleus and where the spherical content of the level is unknown.
std::optional<GroundStateSpin> groundStateSpin(const OddNucleonLevels& levels, int A, int Z, bool spherical);

}  // namespace emass

/*
 * Finds the single-particle level that an odd neutron or proton occupies at a given shape, and
 * turns those levels into the spin and parity of the ground state. The energy is first run with a
 * callback that only records its microscopic requests, so the levels come from the potentials the
 * energy itself passes. An odd kind then gets its own microscopic calculation, after which its
 * level is read from the workspace in `calc` and copied into a state. The spin rules work on these
 * copies, with angular momenta kept doubled so that half-integers stay whole numbers.
 */
#include "program/odd_nucleon_levels.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/calculation_events.hpp"
#include "energy/total_energy.hpp"
#include "numeric/shell_correction.hpp"
#include "program/compute_nucleus.hpp"
#include "spectrum/level_labels.hpp"
#include "spectrum/odd_nucleon.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace emass {
namespace {

std::optional<OddNucleonState> oddNucleonOf(Calculation& calc, MicroscopicRequest request, int nucleons,
                                            const OddLevelRule& rule) {
    // An even number, zero included, leaves before any microscopic calculation is made.
    if (nucleons % 2 == 0) return std::nullopt;
    // The quasiparticle rule takes the pairing strength the pairing
    // correction forms at this shape (it needs 2 nucleons or more; a single
    // one has its level whatever the rule).
    const bool quasiparticle =
        rule.choice == OddLevelChoice::quasiparticle && rule.pairing.enabled() && nucleons >= 3;
    if (quasiparticle) {
        // `request` was passed by value, so the pairing set here does not reach the caller's
        // recorded requests.
        request.pairing = static_cast<int>(rule.pairing.method);
        request.pairingGap = rule.pairing.gapConstant;
    }
    const LabelledCorrection labelled = labelledMicroscopicCorrection(calc, request);
    const SpectrumWorkspace& ws = *calc.spectrum;
    // The pairing window is formed on the levels the pairing correction uses.
    const std::optional<OddNucleonLevel> odd =
        quasiparticle ? quasiparticleOddNucleonLevel(ws.levels.data(), std::min(ws.levelCount, kShellCorrectionLevels),
                                                     nucleons, rule.pairing.method, labelled.pairing.strength)
                      : oddNucleonLevel(ws.levels.data(), ws.levelCount, nucleons);
    if (!odd) return std::nullopt;
    // Under both rules the index counts from the start of `ws.levels`, even when the list offered
    // was cut short, so it serves the level and its composition alike.
    const LevelRecord& level = ws.levels[static_cast<std::size_t>(odd->index)];
    OddNucleonState s;
    s.nucleons = nucleons;
    s.index = odd->index;
    s.energy = level.energy;
    s.twoOmega = level.twoOmega;
    s.composition = labelled.compositions.at(static_cast<std::size_t>(odd->index));
    s.parity = level.parity != 0 ? level.parity : (s.composition.N % 2 == 0 ? 1 : -1);
    s.degenerate = odd->degenerate;
    s.gain = odd->gain;
    s.gap = odd->gap;
    return s;
}

int sphericalParity(const LevelComposition& c) { return c.l % 2 == 0 ? 1 : -1; }

}  // namespace

std::string OddNucleonState::asymptoticLabel() const { return emass::asymptoticLabel(twoOmega, composition); }
std::string OddNucleonState::sphericalLabel() const { return emass::sphericalLabel(composition); }

OddNucleonLevels oddNucleonLevels(Calculation& calc, const ModelParameters& params, int NDIM, int A, int Z,
                                  const ShapeVector& shape, const OddLevelRule& rule) {
    // The requests the energy makes at this shape: the first two are the
    // nucleus's own (neutrons, protons), any further ones its mirror's.
    DiscardedEvents quiet;
    std::vector<MicroscopicRequest> requests;
    // The callback answers 0.0 for each correction, so the energy computed below has no use as a
    // number and is dropped; the call is made for the requests it leaves behind.
    const EnergyContext ctx = energyContext(params, NDIM, static_cast<double>(A), static_cast<double>(Z), quiet,
                                            [&requests](const MicroscopicRequest& r) {
                                                requests.push_back(r);
                                                return 0.0;
                                            });
    totalEnergy(ctx, shape);
    OddNucleonLevels out;
    // `at` throws std::out_of_range if the energy made too few requests, where plain indexing
    // would read past the end.
    out.neutron = oddNucleonOf(calc, requests.at(Neutron), A - Z, rule);
    out.proton = oddNucleonOf(calc, requests.at(Proton), Z, rule);
    return out;
}

std::string spinParityText(int twoJ, int parity) {
    // An odd doubled spin keeps its half and an even one is divided out: 7 gives "7/2", 6 gives
    // "3". A parity of 0 adds no sign.
    const std::string spin = twoJ % 2 == 0 ? std::to_string(twoJ / 2) : std::to_string(twoJ) + "/2";
    return spin + (parity > 0 ? "+" : parity < 0 ? "-" : "");
}

std::optional<GroundStateSpin> groundStateSpin(const OddNucleonLevels& levels, int A, int Z, bool spherical) {
    const bool oddN = (A - Z) % 2 != 0, oddZ = Z % 2 != 0;
    if (!oddN && !oddZ) return GroundStateSpin{0, 1, SpinRule::evenEven};
    if (oddN != oddZ) {
        const std::optional<OddNucleonState>& odd = oddN ? levels.neutron : levels.proton;
        if (!odd) return std::nullopt;
        if (!spherical) return GroundStateSpin{odd->twoOmega, odd->parity, SpinRule::deformedOdd};
        // A negative l marks unknown spherical content. It has to be caught before the parity is
        // formed, since -1 % 2 is -1 in C++ and would pass for an odd l.
        if (odd->composition.l < 0) return std::nullopt;
        return GroundStateSpin{odd->composition.twoJ, sphericalParity(odd->composition), SpinRule::sphericalOdd};
    }
    if (spherical || !levels.neutron || !levels.proton) return std::nullopt;
    const OddNucleonState &p = *levels.proton, &n = *levels.neutron;
    // Sigma = Omega - Lambda of the asymptotic label, +-1/2.
    const int twoSigmaP = p.twoOmega - 2 * p.composition.lambda, twoSigmaN = n.twoOmega - 2 * n.composition.lambda;
    const int twoK = twoSigmaP == twoSigmaN ? p.twoOmega + n.twoOmega : std::abs(p.twoOmega - n.twoOmega);
    return GroundStateSpin{twoK, p.parity * n.parity, SpinRule::gallagherMoszkowski};
}

}  // namespace emass

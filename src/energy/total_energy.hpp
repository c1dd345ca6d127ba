#pragma once
// The total energy of the current nucleus at a shape: macroscopic energy with
// stiffness factors plus the shell correction from the microscopic seam.
#include <array>
#include <functional>

#include "core/calculation_events.hpp"
#include "core/microscopic_request.hpp"
#include "core/model_parameters.hpp"
#include "core/pairing_settings.hpp"
#include "core/shape_vector.hpp"

namespace emass {

// A microscopic call: the shell correction (MeV) of the request.
using MicroscopicFunction = std::function<double(const MicroscopicRequest&)>;

// Runs two microscopic calls of one evaluation (the nucleus's neutrons and
// protons, or the mirror pair), possibly side by side, and returns their
// results in request order. It must give exactly what calling `microscopic`
// on `first`, then on `second`, gives, with the records of the calls in that
// order; a failure of `first` hides everything of `second`.
using MicroscopicPairFunction =
    std::function<std::array<double, 2>(const MicroscopicRequest& first, const MicroscopicRequest& second)>;

// The state of one energy evaluation chain (one nucleus in flight).
struct EnergyContext {
    const ModelParameters* params = nullptr;
    int NDIM = 0;
    double A = 0.0;  // NucleusState as the driver holds it
    double Z = 0.0;
    // Where the evaluations and the searches note their values
    // (EvaluationTrace, EnergyNotFinite, SearchMinimum).
    EventSink* trace = nullptr;
    MicroscopicFunction microscopic;
    // Optional: when set, the calls run in pairs through it instead of one
    // after the other through `microscopic`.
    MicroscopicPairFunction microscopicPair = nullptr;
    // The pairing correction each microscopic call adds to its shell
    // correction (none by default).
    PairingSettings pairing;
};

// One evaluation of the energy and its parts (MeV).
struct EnergyEvaluation {
    double energy = 0.0;     // Eth = Esh + ELD f2 f3 f4 f6 (multiplied in that order)
    double Esh = 0.0;        // c1 S + |I| M
    double ELD = 0.0;        // the macroscopic (liquid-drop) energy of the sphere
    double stiffness = 0.0;  // f2 f3 f4 f6, the product of the four deformation factors
                             // f_l = 1 + k_l beta_l^2 (for information: energy is not
                             // formed from it, see above)
    double S = 0.0;          // shell corrections of the neutrons and protons, summed
    double M = 0.0;          // the same of the mirror nucleus (0 without it)
    // The shape coefficients the energy was formed at (beta2 within +-0.6).
    double beta2 = 0.0, beta3 = 0.0, beta4 = 0.0, beta6 = 0.0;
};

// The energy from its microscopic parts: the macroscopic energy, Esh and
// the energy of the nucleus (A, Z) with the parameters p at the shape
// coefficients given (beta2 held to +-0.6, as totalEnergy holds it), from
// the sums S and M of the shell corrections. This
// is the arithmetic of totalEnergy itself, so that an evaluation e gives
// e.energy again, bit for bit, as
//   energyFromParts(p, A, Z, e.beta2, e.beta3, e.beta4, e.beta6, e.S, e.M).energy,
// and another set of macroscopic parameters gives the energy that set would
// have had with the same shell corrections.
EnergyEvaluation energyFromParts(const ModelParameters& p, double A, double Z, double beta2, double beta3,
                                 double beta4, double beta6, double S, double M);

// The energy of ctx's nucleus at the shape (the first NDIM components mapped
// onto beta2, beta3, beta4, beta6; beta2 clamped to +-0.6), with its parts.
// Notes its EvaluationTrace in ctx.trace. Throws StopError("ENERGYNAN") after
// the trace and an EnergyNotFinite (saying whether it is not a number or
// infinite) when the energy is not a finite number.
EnergyEvaluation totalEnergy(const EnergyContext& ctx, const ShapeVector& shape);

}  // namespace emass

#pragma once
// The tables of `emass derive`: the derived quantities of every nucleus of
// an EMASS.DAT, and the rows of EMASS.DAT themselves with named columns.
#include <string>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "analysis/ground_state_spins.hpp"
#include "analysis/parametric_uncertainty.hpp"
#include "analysis/table_output.hpp"

namespace emass::analysis {

// Where the experimental mass excesses come from, for the notes.
struct Experiment {
    MassExcesses masses;
    std::string source;  // e.g. "Mexp of the measured rows of EMASS.DAT"
    // The uncertainties of the masses, where the table gives them (empty
    // when it gives none).
    MassExcesses uncertainties = {};
    // The SHA-256 of the bytes of the table as they were read (empty
    // without a table): what a file that records the table keeps.
    std::string digest = {};
};

// One row per row of the file: A, Z, N, Beta2, Esh, M_th, M_exp, M_diff and,
// for every quantity, its _th, _exp and _diff (theory - experiment). With
// `uncertainty`, three columns more at the end: M_th_err, S2n_th_err and
// Qalpha_th_err, the parametric uncertainties of M_th, S2n_th, Qalpha_th.
// When the experiment has uncertainties, then M_exp_err and the _exp_err of
// every quantity (one standard deviation, MeV).
//
// `levels` (one entry per row, rowLevels) adds the ground-state spin and
// parity and, for each odd kind, the level of its odd nucleon: Jpi_th (text,
// "7/2-"), twoJ_th, parity_th, spin_rule (text: even-even, Omega, j or GM),
// then for n and p: level (its place from 1), e (its energy, MeV), twoOmega,
// parity, Omega_pi (text, "7/2-"), label (text, Omega[N nz Lambda]), nlj
// (text), nljWeight, degenerate (1 when another level of other Omega or
// parity has its energy). `levelsNote` says where the levels are taken.
// With `quasiparticle` (the levels of the lowest-quasiparticle rule) the
// spin_rule of an odd nucleus ends in "-qp" (Omega-qp, j-qp, GM-qp) and
// each kind has two columns more after degenerate: qpGain (how much lower
// the blocked energy is than with the level above the pairs, MeV) and qpGap
// (the gap of the pairs with the level blocked, MeV).
// `alpha` adds log10T_alpha_th and log10T_alpha_exp, the partial
// alpha half-life (s) of the formula of analysis/alpha_decay.hpp from
// Qalpha_th and Qalpha_exp, with their _err from the Q-values' uncertainties
// where those are given.
struct DerivedColumns {
    const ParametricUncertainty* uncertainty = nullptr;
    const std::vector<RowLevels>* levels = nullptr;
    std::string levelsNote;
    bool quasiparticle = false;
    bool alpha = false;
};
OutputTable derivedTable(const EmassFile& file, const Experiment& experiment,
                         const ParametricUncertainty* uncertainty = nullptr);
OutputTable derivedTable(const EmassFile& file, const Experiment& experiment, const DerivedColumns& extra);

// The rows of the file: A, Z, N and the columns of its NDIM; Eexp and Mexp
// missing where the nucleus was not measured, Eth, Mth, the shape and Esh
// missing where no energy below 100 MeV was found.
OutputTable rowsTable(const EmassFile& file);

}  // namespace emass::analysis

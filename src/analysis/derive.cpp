/*
 * Builds two tables from a result file: one of theory and experiment side by side, with optional
 * blocks of extra columns, and one of the file's own rows. Each table is filled in stages: notes,
 * then column names with their decimals, then one row of cells per row of the file. Nothing but
 * position ties a cell to its column, so each optional block must be appended under the same
 * condition and in the same order in the header part and in the row loop. A missing value stays an
 * empty optional and is not turned into 0.
 */
#include "analysis/derive.hpp"

#include <cstdio>
#include <string>

#include "analysis/alpha_decay.hpp"
#include "core/model_constants.hpp"

namespace emass::analysis {
namespace {

std::string fileNote(const EmassFile& f) {
    return f.name + ": set " + f.setLabel + ", NDIM " + std::to_string(f.NDIM) + ", " +
           std::to_string(f.rows.size()) + " rows";
}

std::string constantsNote() {
    char buf[200];
    // snprintf cuts at the size of buf and still terminates it, so a longer text would lose its
    // end rather than overrun.
    std::snprintf(buf, sizeof buf,
                  "mass excesses of the 2020 evaluation: M(n) = %.8f MeV, M(1H) = %.9f MeV, M(4He) = %.8f MeV",
                  kNeutronMassExcess, kHydrogenMassExcess, kHelium4MassExcess);
    return buf;
}

// Missing as soon as one side is, so that a nucleus with only one of the two masses does not show
// that mass as a deviation.
std::optional<double> difference(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return std::nullopt;
    return *a - *b;
}

}  // namespace

// Shorthand for callers that want at most the uncertainty columns: the level and alpha blocks keep
// their defaults, which are off. A null pointer means no uncertainty columns.
OutputTable derivedTable(const EmassFile& file, const Experiment& experiment,
                         const ParametricUncertainty* uncertainty) {
    DerivedColumns extra;
    extra.uncertainty = uncertainty;
    return derivedTable(file, experiment, extra);
}

OutputTable derivedTable(const EmassFile& file, const Experiment& experiment, const DerivedColumns& extra) {
    const ParametricUncertainty* uncertainty = extra.uncertainty;
    OutputTable t;
    t.notes = {
        "emass derive: separation energies and Q-values, MeV",
        fileNote(file),
        std::string("theory: M_th = ") + kTheoryMassFormula + ", the run's conversion of Eth (its Mth before rounding)",
        "experiment: " + experiment.source,
    };
    // The same kQuantities array gives the formulas here, the column names and the cells, so a
    // reordering of it moves all of them together.
    for (Quantity q : kQuantities) t.notes.push_back(quantityFormula(q));
    t.notes.push_back(constantsNote());
    t.notes.push_back("_th from M_th, _exp from the experimental mass excesses, _diff = _th - _exp; a value is "
                      "missing (empty in CSV, null in JSON, - in text) unless both nuclei have a mass excess");
    if (uncertainty) t.notes.push_back(uncertainty->note());
    // Decided once for the whole table: an empty map drops the _exp_err columns altogether, while
    // a filled map that lacks a nucleus keeps them and leaves that nucleus's cells missing.
    const bool experimentalErrors = !experiment.uncertainties.empty();
    if (experimentalErrors) {
        t.notes.push_back("_exp_err: experimental uncertainties (one standard deviation, MeV) from the table's "
                          "uncertainties of the mass excesses; those of a quantity add the two nuclei's in "
                          "quadrature, as if independent (the table gives no correlations)");
    }

    if (extra.levels) {
        t.notes.push_back("levels: " + extra.levelsNote);
        t.notes.push_back(
            "the odd nucleon of a kind is in the level above the pairs (each level holds two); level: its place in "
            "the ascending list from 1, e: its energy (MeV), twoOmega and parity, Omega_pi, label Omega[N nz Lambda] "
            "of its largest oscillator component, nlj its largest spherical content and nljWeight that weight; "
            "degenerate 1: another level of other Omega or parity within 1 keV");
        t.notes.push_back(
            "Jpi_th (twoJ_th, parity_th): the ground state by spin_rule: even-even 0+; Omega: Omega and parity of the "
            "odd nucleon's level (odd A, deformed); j: its spherical j and parity (odd A, spherical: the levels of "
            "the sphere); GM: K of the Gallagher-Moszkowski rule for odd-odd deformed nuclei (K = Omega_p + Omega_n when "
            "Sigma_p = Sigma_n, else |Omega_p - Omega_n|; parity pi_p pi_n); none for spherical odd-odd nuclei");
        if (extra.quasiparticle) {
            t.notes.push_back(
                "spin rule quasiparticle (spin_rule ending in -qp): the odd nucleon's level is not the one above "
                "the pairs but the one whose blocking gives the lowest energy e_k + E_pairs(k), the pairs of the "
                "kind's pairing window solved on the other levels of the window with the strength of the pairing "
                "correction at that shape (blocked pairing); qpGain: how much lower that energy is than with the "
                "level above the pairs blocked (MeV, 0 when the same level), qpGap: the gap of the pairs (MeV)");
        }
    }
    if (extra.alpha) {
        t.notes.push_back(
            "log10T_alpha: log10 of the partial alpha half-life (s), Royer, J. Phys. G 26 (2000) 1149: a + b A^(1/6) "
            "Z^(1/2) + c Z / Qalpha^(1/2) (Z, A of the parent, Qalpha in MeV; a, b, c by class: even-even -25.31, "
            "-1.1629, 1.5864; Z even N odd -26.65, -1.0859, 1.5848; Z odd N even -25.68, -1.1423, 1.5920; odd-odd "
            "-29.48, -1.1130, 1.6971), _th from Qalpha_th, _exp from Qalpha_exp, missing unless Qalpha > 0; _err: "
            "c Z sigma_Q / (2 Qalpha^(3/2)) from the uncertainty of Qalpha");
    }
    // columns and decimals run in parallel, so every name pushed below comes with its number of
    // decimals. These eight match the initial cells of each row in the loop.
    t.columns = {"A", "Z", "N", "Beta2", "Esh", "M_th", "M_exp", "M_diff"};
    t.decimals = {0, 0, 0, 4, 4, 6, 6, 6};
    for (Quantity q : kQuantities) {
        for (const char* side : {"_th", "_exp", "_diff"}) {
            t.columns.push_back(std::string(quantityName(q)) + side);
            t.decimals.push_back(6);
        }
    }
    if (uncertainty) {
        for (const char* name : {"M_th_err", "S2n_th_err", "Qalpha_th_err"}) {
            t.columns.push_back(name);
            t.decimals.push_back(6);
        }
    }
    if (experimentalErrors) {
        t.columns.push_back("M_exp_err");
        t.decimals.push_back(6);
        for (Quantity q : kQuantities) {
            t.columns.push_back(std::string(quantityName(q)) + "_exp_err");
            t.decimals.push_back(6);
        }
    }
    // Second optional block. It must stay after the two kinds of error columns and before the
    // alpha columns, as the row loop appends its cells in that order.
    if (extra.levels) {
        const auto add = [&t](const std::string& name, int decimals) {
            t.columns.push_back(name);
            t.decimals.push_back(decimals);
        };
        // kTextColumn stands in place of a number of decimals for a column whose content is in
        // t.text; the numeric cell of such a column is left missing.
        add("Jpi_th", kTextColumn);
        add("twoJ_th", 0);
        add("parity_th", 0);
        add("spin_rule", kTextColumn);
        // Neutron before proton, as in the loop that fills the cells. Each kind gets 9 columns, or
        // 11 with quasiparticle; a column added here also changes the count of placeholders
        // written there for a kind without an odd nucleon.
        for (const char* k : {"_n", "_p"}) {
            const std::string s = k;
            add("level" + s, 0);
            add("e" + s, 4);
            add("twoOmega" + s, 0);
            add("parity" + s, 0);
            add("Omega_pi" + s, kTextColumn);
            add("label" + s, kTextColumn);
            add("nlj" + s, kTextColumn);
            add("nljWeight" + s, 3);
            add("degenerate" + s, 0);
            if (extra.quasiparticle) {
                add("qpGain" + s, 4);
                add("qpGap" + s, 4);
            }
        }
    }
    if (extra.alpha) {
        for (const char* name : {"log10T_alpha_th", "log10T_alpha_th_err", "log10T_alpha_exp", "log10T_alpha_exp_err"}) {
            t.columns.push_back(name);
            t.decimals.push_back(4);
        }
    }
    // t.text gets one entry per row when levels are given and stays empty otherwise.
    if (extra.levels) t.text.reserve(file.rows.size());
    // Collected from the whole file before the loop, since a quantity of one row needs the mass of
    // another nucleus, which may come later in the file.
    const MassExcesses theory = theoryMassExcesses(file);
    for (std::size_t ri = 0; ri < file.rows.size(); ++ri) {
        const EmassRow& r = file.rows[ri];
        std::vector<std::optional<double>> row;
        const long long N = r.N();
        // Looks up by (Z, N), not by row: should a nucleus occur in several rows, each of them
        // shows the mass of its first computed row, while Beta2 and Esh are taken from the row
        // itself.
        const auto find = [&](const MassExcesses& m) -> std::optional<double> {
            const auto it = m.find({r.Z, N});
            if (it == m.end()) return std::nullopt;
            return it->second;
        };
        const std::optional<double> mth = find(theory), mexp = find(experiment.masses);
        // Beta2 and Esh are withheld for a row that is not computed; M_exp does not depend on that
        // and may still be present.
        row = {static_cast<double>(r.A), static_cast<double>(r.Z), static_cast<double>(N),
               r.computed() ? r.beta[0] : std::nullopt, r.computed() ? r.Esh : std::nullopt,
               mth, mexp, difference(mth, mexp)};
        // Three cells per quantity in the order _th, _exp, _diff of the header. With the eight
        // cells before them this makes 8 + 7 * 3 = 29.
        for (Quantity q : kQuantities) {
            const std::optional<double> th = derivedQuantity(q, theory, r.Z, N);
            const std::optional<double> ex = derivedQuantity(q, experiment.masses, r.Z, N);
            row.insert(row.end(), {th, ex, difference(th, ex)});
        }
        if (uncertainty) {
            row.insert(row.end(), {uncertainty->mass(r.Z, N), uncertainty->quantity(Quantity::S2n, r.Z, N),
                                   uncertainty->quantity(Quantity::Qalpha, r.Z, N)});
        }
        if (experimentalErrors) {
            row.push_back(find(experiment.uncertainties));
            for (Quantity q : kQuantities) row.push_back(derivedUncertainty(q, experiment.uncertainties, r.Z, N));
        }
        if (extra.levels) {
            // Starts with one empty text for each numeric cell already in the row, so that the
            // same index means the same column in both. With no error columns that is 29; the
            // theory errors add 3 and the experimental ones 8, which makes 40.
            std::vector<std::optional<std::string>> text(row.size());
            // Matched by position in the file, not by nucleus. at() throws std::out_of_range if
            // levels has fewer entries than the file has rows.
            const RowLevels& L = extra.levels->at(ri);
            // Pushes to row and text together, which keeps them equally long. A text cell passes
            // nullopt as its number, a numeric cell leaves the text out.
            const auto cell = [&](std::optional<double> v, std::optional<std::string> s = std::nullopt) {
                row.push_back(v);
                text.push_back(std::move(s));
            };
            if (L.spin) {
                static constexpr const char* kRuleNames[] = {"even-even", "Omega", "j", "GM"};
                cell(std::nullopt, spinParityText(L.spin->twoJ, L.spin->parity));
                cell(L.spin->twoJ);
                cell(L.spin->parity);
                // The enumerator's value is the index, so kRuleNames has to keep the order of
                // SpinRule.
                std::string rule = kRuleNames[static_cast<int>(L.spin->rule)];
                // An even-even nucleus has no odd nucleon whose level could be chosen differently,
                // so its rule name takes no suffix.
                if (extra.quasiparticle && L.spin->rule != SpinRule::evenEven) rule += "-qp";
                cell(std::nullopt, rule);
            } else {
                // Placeholders for Jpi_th, twoJ_th, parity_th and spin_rule; without them the
                // level cells would slide four columns to the left.
                for (int i = 0; i < 4; ++i) cell(std::nullopt);
            }
            for (const std::optional<OddNucleonState>* odd : {&L.levels.neutron, &L.levels.proton}) {
                if (!*odd) {
                    // As many empty cells as the header has columns for one kind, so that the
                    // proton cells stay in place when there is no odd neutron.
                    for (int i = 0; i < (extra.quasiparticle ? 11 : 9); ++i) cell(std::nullopt);
                    continue;
                }
                const OddNucleonState& o = **odd;
                // index counts from 0, the column from 1: the lowest level, index 0, is shown as
                // 1.
                cell(o.index + 1);
                cell(o.energy);
                cell(o.twoOmega);
                cell(o.parity);
                cell(std::nullopt, spinParityText(o.twoOmega, o.parity));
                cell(std::nullopt, o.asymptoticLabel());
                const std::string nlj = o.sphericalLabel();
                // A label of "-" becomes a missing cell, so that the writer of the table marks it
                // like any other missing value.
                cell(std::nullopt, nlj == "-" ? std::optional<std::string>() : nlj);
                // A negative l means there is no spherical content to give a weight for; the cell
                // is then missing instead of showing a number without a label.
                cell(o.composition.l < 0 ? std::nullopt : std::optional<double>(o.composition.sphericalWeight));
                cell(o.degenerate ? 1.0 : 0.0);
                if (extra.quasiparticle) {
                    cell(o.gain);
                    cell(o.gap);
                }
            }
            // Has to come before the alpha block, which extends this entry through t.text.back().
            t.text.push_back(std::move(text));
        }
        if (extra.alpha) {
            // The same calls as for the Qalpha columns, so each half-life belongs to the Q-value
            // shown in its own row.
            const std::optional<double> qth = derivedQuantity(Quantity::Qalpha, theory, r.Z, N);
            const std::optional<double> qex = derivedQuantity(Quantity::Qalpha, experiment.masses, r.Z, N);
            const std::optional<double> qthErr =
                uncertainty ? uncertainty->quantity(Quantity::Qalpha, r.Z, N) : std::nullopt;
            const std::optional<double> qexErr =
                experimentalErrors ? derivedUncertainty(Quantity::Qalpha, experiment.uncertainties, r.Z, N)
                                   : std::nullopt;
            const auto halfLife = [&](const std::optional<double>& q) {
                // Missing in two cases: no Q-value for lack of a mass, or a Q-value that is not
                // positive, which log10AlphaHalfLife turns down itself.
                return q ? log10AlphaHalfLife(r.Z, r.A, *q) : std::nullopt;
            };
            const auto error = [&](const std::optional<double>& q, const std::optional<double>& e) {
                return q && e ? log10AlphaHalfLifeError(r.Z, r.A, *q, *e) : std::nullopt;
            };
            row.insert(row.end(), {halfLife(qth), error(qth, qthErr), halfLife(qex), error(qex, qexErr)});
            // Adds empty texts for the four alpha cells, which were put into row directly and not
            // through cell, so that both are equally long again.
            if (extra.levels) t.text.back().resize(row.size());
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// Shows the energies and mass excesses as the file holds them; Mth is the file's own value here,
// whereas derivedTable computes M_th anew from Eth.
OutputTable rowsTable(const EmassFile& file) {
    OutputTable t;
    t.notes = {
        "emass derive --rows: the rows of a result table with named columns",
        fileNote(file),
        "Beta*: shape coefficients; Esh: shell correction; Eexp, Eth: experimental and computed energies "
        "(negative binding energies); Mexp, Mth: tabulated and computed mass excesses; MeV",
        "Eexp and Mexp are missing where the nucleus was not in the mass table (both 0 in the file); Eth, Mth, the "
        "shape and Esh where no energy below 100 MeV was found (Eth 100 in the file); missing: empty in CSV, null "
        "in JSON, - in text",
    };
    const std::vector<std::string> names = rowColumnNames(file.NDIM);
    t.columns = {"A", "Z", "N"};
    t.decimals = {0, 0, 0};
    // The first two names are skipped because the fixed A, Z, N stand in their place. The rest
    // must name the NDIM shape columns and the five energies and masses pushed below: with NDIM =
    // 4, 11 names give 3 + 9 = 12 columns.
    for (std::size_t i = 2; i < names.size(); ++i) {
        t.columns.push_back(names[i]);
        t.decimals.push_back(4);
    }
    for (const EmassRow& r : file.rows) {
        // The two flags are independent: a nucleus may be computed but not measured, or the
        // reverse, and each blanks only its own cells.
        const bool computed = r.computed(), measured = r.measured();
        std::vector<std::optional<double>> row = {static_cast<double>(r.A), static_cast<double>(r.Z),
                                                  static_cast<double>(r.N())};
        for (int i = 0; i < file.NDIM; ++i) {
            // betaSlot translates the place of a shape column into the index in beta, which
            // depends on NDIM; i itself is not that index.
            row.push_back(computed ? r.beta[static_cast<std::size_t>(betaSlot(file.NDIM, i))] : std::nullopt);
        }
        row.push_back(computed ? r.Esh : std::nullopt);
        row.push_back(measured ? r.Eexp : std::nullopt);
        row.push_back(computed ? r.Eth : std::nullopt);
        row.push_back(measured ? r.Mexp : std::nullopt);
        row.push_back(computed ? r.Mth : std::nullopt);
        t.rows.push_back(std::move(row));
    }
    return t;
}

}  // namespace emass::analysis

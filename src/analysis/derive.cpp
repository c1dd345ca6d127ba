#include "analysis/derive.hpp"

#include <cstdio>
#include <string>

#include "core/model_constants.hpp"

namespace emass::analysis {
namespace {

std::string fileNote(const EmassFile& f) {
    return f.name + ": set " + f.setLabel + ", NDIM " + std::to_string(f.NDIM) + ", " +
           std::to_string(f.rows.size()) + " rows";
}

std::string constantsNote() {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "mass excesses of the 2020 evaluation: M(n) = %.8f MeV, M(1H) = %.9f MeV, M(4He) = %.8f MeV",
                  kNeutronMassExcess, kHydrogenMassExcess, kHelium4MassExcess);
    return buf;
}

std::optional<double> difference(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return std::nullopt;
    return *a - *b;
}

}  // namespace

OutputTable derivedTable(const EmassFile& file, const Experiment& experiment,
                         const ParametricUncertainty* uncertainty) {
    OutputTable t;
    t.notes = {
        "emass derive: separation energies and Q-values, MeV",
        fileNote(file),
        std::string("theory: M_th = ") + kTheoryMassFormula + ", the run's conversion of Eth (its Mth before rounding)",
        "experiment: " + experiment.source,
    };
    for (Quantity q : kQuantities) t.notes.push_back(quantityFormula(q));
    t.notes.push_back(constantsNote());
    t.notes.push_back("_th from M_th, _exp from the experimental mass excesses, _diff = _th - _exp; a value is "
                      "missing (empty in CSV, null in JSON, - in text) unless both nuclei have a mass excess");
    if (uncertainty) t.notes.push_back(uncertainty->note());
    const bool experimentalErrors = !experiment.uncertainties.empty();
    if (experimentalErrors) {
        t.notes.push_back("_exp_err: experimental uncertainties (one standard deviation, MeV) from the table's "
                          "uncertainties of the mass excesses; those of a quantity add the two nuclei's in "
                          "quadrature, as if independent (the table gives no correlations)");
    }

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
    const MassExcesses theory = theoryMassExcesses(file);
    for (const EmassRow& r : file.rows) {
        std::vector<std::optional<double>> row;
        const long long N = r.N();
        const auto find = [&](const MassExcesses& m) -> std::optional<double> {
            const auto it = m.find({r.Z, N});
            if (it == m.end()) return std::nullopt;
            return it->second;
        };
        const std::optional<double> mth = find(theory), mexp = find(experiment.masses);
        row = {static_cast<double>(r.A), static_cast<double>(r.Z), static_cast<double>(N),
               r.computed() ? r.beta[0] : std::nullopt, r.computed() ? r.Esh : std::nullopt,
               mth, mexp, difference(mth, mexp)};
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
        t.rows.push_back(std::move(row));
    }
    return t;
}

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
    for (std::size_t i = 2; i < names.size(); ++i) {
        t.columns.push_back(names[i]);
        t.decimals.push_back(4);
    }
    for (const EmassRow& r : file.rows) {
        const bool computed = r.computed(), measured = r.measured();
        std::vector<std::optional<double>> row = {static_cast<double>(r.A), static_cast<double>(r.Z),
                                                  static_cast<double>(r.N())};
        for (int i = 0; i < file.NDIM; ++i) {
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

/*
 * Carries the covariance of fitted parameters to computed masses and to differences of two masses.
 * The constructor does the checking and the costly part: it holds table, details and covariance
 * against each other and stores one gradient per computed nucleus. mass() and quantity() then only
 * look gradients up and pass them to the propagation. Each gradient has its entries in the order
 * of covariance.free, which is what lets two be subtracted and one be set against the covariance.
 */
#include "analysis/parametric_uncertainty.hpp"

#include <cmath>

#include "core/errors.hpp"
#include "fit/fit_data.hpp"
#include "fit/fit_parameters.hpp"
#include "fit/least_squares.hpp"
#include "io/text.hpp"

namespace emass::analysis {
namespace {

using io::text::full;

// EMASS.DAT gives Eth with four decimals.
constexpr double kEthRounding = 0.5e-4;

// The neighbour whose mass enters a quantity beside that of (Z, N).
std::pair<long long, long long> partner(Quantity q, long long Z, long long N) {
    // Each quantity is a difference of two masses up to constants, so one neighbour is enough: for
    // S2n at Z = 50, N = 70 it is (50, 68), for Qalpha (48, 68).
    switch (q) {
    case Quantity::S1n: return {Z, N - 1};
    case Quantity::S2n: return {Z, N - 2};
    case Quantity::S1p: return {Z - 1, N};
    case Quantity::S2p: return {Z - 2, N};
    case Quantity::Qalpha: return {Z - 2, N - 2};
    case Quantity::QbetaMinus: return {Z + 1, N - 1};
    case Quantity::QEC: return {Z - 1, N + 1};
    }
    return {Z, N};
}

std::string nucleus(long long A, long long Z) { return "A = " + std::to_string(A) + ", Z = " + std::to_string(Z); }

}  // namespace

ParametricUncertainty::ParametricUncertainty(const EmassFile& file, const fit::DetailsTable& details,
                                             const std::string& detailsName, const fit::CovarianceFile& covariance,
                                             const std::string& covarianceName)
    : covariance_(covariance) {
    // The rows as emass fit takes them: each Eth formed again from its parts.
    fit::checkDetailsRows(details, detailsName);
    std::string names;
    for (std::size_t a = 0; a < covariance.free.size(); ++a) {
        const int k = covariance.free[a];
        const std::string name(fit::kFitParameterNames[static_cast<std::size_t>(k)]);
        names += (a ? "," : "") + name;
        const double used = fit::fitParameterValue(details.params, k), fitted = covariance.values[a];
        // Relative for large values and absolute for those below 1: a fitted 200 may differ by
        // 2e-10, a fitted 0.5 by 1e-12. That leaves room for rounding, not for another set.
        if (std::abs(used - fitted) > 1e-12 * std::max(1.0, std::abs(fitted))) {
            throw ReadError(detailsName, "was computed with " + name + " = " + full(used) + ", the covariance " +
                                             covarianceName + " is of the set with " + name + " = " + full(fitted) +
                                             ": the uncertainties belong to the fitted set; give the details of a "
                                             "run with it");
        }
    }

    // By (Z, N), the key of gradients_ too. The pointers go into details.rows and are used only
    // within the constructor.
    std::map<std::pair<long long, long long>, const fit::NucleusDetails*> byNucleus;
    for (const fit::NucleusDetails& d : details.rows) {
        byNucleus[{static_cast<long long>(d.Z), static_cast<long long>(d.A - d.Z)}] = &d;
    }
    for (const EmassRow& r : file.rows) {
        // Rows without a result get no gradient, and this is why mass() and quantity() return
        // nothing for them.
        if (!r.computed()) continue;
        const auto it = byNucleus.find({r.Z, r.N()});
        if (it == byNucleus.end()) {
            throw ReadError(detailsName, "has no row of " + nucleus(r.A, r.Z) + " (line " + std::to_string(r.line) +
                                             " of " + file.name + "): the details of another run");
        }
        const fit::NucleusDetails& d = *it->second;
        // The table has a rounded value, the details a fuller one: -50.12344 against a printed
        // -50.1234 differs by 0.00004 and passes. The small relative term allows for the rounding
        // of forming Eth again.
        if (std::abs(d.Eth - *r.Eth) > kEthRounding + 1e-9 * std::abs(d.Eth)) {
            throw ReadError(detailsName, "gives Eth = " + full(d.Eth) + " for " + nucleus(r.A, r.Z) + ", " +
                                             file.name + " line " + std::to_string(r.line) + " gives " +
                                             full(*r.Eth) + ": the details of another run");
        }
        const std::vector<double> all = fit::energyGradient(details.params, d);
        std::vector<double> g;
        // Picks the free parameters out of the whole gradient, in the order of the covariance:
        // with free = {0, 3}, g is {all[0], all[3]}.
        for (int k : covariance.free) g.push_back(all[static_cast<std::size_t>(k)]);
        gradients_.emplace(std::make_pair(r.Z, r.N()), std::move(g));
    }
    note_ = "parametric uncertainties (one standard deviation, MeV) from the covariance of " + names + " in " +
            covarianceName + " (a fit to " + std::to_string(covariance.nuclei) + " nuclei of " +
            covariance.reference + "), carried to each nucleus by the derivatives of its energy at the shape and "
            "shell corrections of " + detailsName + ": M_th_err, and S2n_th_err, Qalpha_th_err with the "
            "correlation of the two masses kept; the change of the shapes and of the Woods-Saxon depths with the "
            "parameters is left out";
}

std::optional<double> ParametricUncertainty::mass(long long Z, long long N) const {
    const auto it = gradients_.find({Z, N});
    if (it == gradients_.end()) return std::nullopt;
    // Rounding can bring a variance near zero slightly below it, and the root would then be NaN.
    return std::sqrt(std::max(0.0, fit::propagatedVariance(covariance_, it->second)));
}

std::optional<double> ParametricUncertainty::quantity(Quantity q, long long Z, long long N) const {
    const auto self = gradients_.find({Z, N});
    const auto other = gradients_.find(partner(q, Z, N));
    if (self == gradients_.end() || other == gradients_.end()) return std::nullopt;
    std::vector<double> g = self->second;
    // Subtracting before the propagation keeps the correlation of the two masses. With one
    // parameter of variance 1 and derivatives 2 and 1.9 the result is 0.1, where adding the two
    // errors in quadrature would give about 2.76. Which mass is subtracted does not matter, since
    // the variance is quadratic in g; constants of the quantity have no derivative.
    for (std::size_t a = 0; a < g.size(); ++a) g[a] -= other->second[a];
    return std::sqrt(std::max(0.0, fit::propagatedVariance(covariance_, g)));
}

}  // namespace emass::analysis

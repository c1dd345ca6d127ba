/*
 * Turns mass excesses keyed by (Z, N) into separation energies, Q-values and their uncertainties.
 * One helper gives the second nucleus, the sign and the constant of each quantity, and both the
 * value and its uncertainty rest on it. The remaining functions build the maps, from the rows of a
 * result file or from a mass table, and keep the first accepted entry of a nucleus. A nucleus
 * absent from a map makes the quantity missing.
 */
#include "analysis/derived_quantities.hpp"

#include <cmath>
#include <set>

namespace emass::analysis {

const char* quantityName(Quantity q) {
    switch (q) {
    case Quantity::S1n: return "S1n";
    case Quantity::S2n: return "S2n";
    case Quantity::S1p: return "S1p";
    case Quantity::S2p: return "S2p";
    case Quantity::Qalpha: return "Qalpha";
    case Quantity::QbetaMinus: return "QbetaMinus";
    case Quantity::QEC: return "QEC";
    }
    return "";
}

const char* quantityFormula(Quantity q) {
    switch (q) {
    case Quantity::S1n: return "S1n(Z,N) = M(Z,N-1) + M(n) - M(Z,N)";
    case Quantity::S2n: return "S2n(Z,N) = M(Z,N-2) + 2 M(n) - M(Z,N)";
    case Quantity::S1p: return "S1p(Z,N) = M(Z-1,N) + M(1H) - M(Z,N)";
    case Quantity::S2p: return "S2p(Z,N) = M(Z-2,N) + 2 M(1H) - M(Z,N)";
    case Quantity::Qalpha: return "Qalpha(Z,N) = M(Z,N) - M(Z-2,N-2) - M(4He)";
    case Quantity::QbetaMinus: return "QbetaMinus(Z,N) = M(Z,N) - M(Z+1,N-1)";
    case Quantity::QEC: return "QEC(Z,N) = M(Z,N) - M(Z-1,N+1)";
    }
    return "";
}

namespace {

// The other nucleus of a quantity of (Z, N), and the quantity as
// sign * (M(Z,N) - M(other)) + constant.
struct Partner {
    long long Z, N;
    double sign, constant;
};

// S2n at (82, 126) gives the partner (82, 124), sign -1 and constant 2 * 8.07131806 = 16.14263612;
// Qalpha at (84, 128) gives (82, 126), sign +1 and constant -2.42491587. A partner with a negative
// Z or N needs no check, as it is simply not found in a map without such a key.
Partner partner(Quantity q, long long Z, long long N) {
    switch (q) {
    case Quantity::S1n: return {Z, N - 1, -1.0, kNeutronMassExcess};
    case Quantity::S2n: return {Z, N - 2, -1.0, 2.0 * kNeutronMassExcess};
    case Quantity::S1p: return {Z - 1, N, -1.0, kHydrogenMassExcess};
    case Quantity::S2p: return {Z - 2, N, -1.0, 2.0 * kHydrogenMassExcess};
    case Quantity::Qalpha: return {Z - 2, N - 2, 1.0, -kHelium4MassExcess};
    case Quantity::QbetaMinus: return {Z + 1, N - 1, 1.0, 0.0};
    case Quantity::QEC: return {Z - 1, N + 1, 1.0, 0.0};
    }
    return {Z, N, 0.0, 0.0};
}

std::optional<double> at(const MassExcesses& m, long long Z, long long N) {
    const auto it = m.find({Z, N});
    if (it == m.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<double> derivedQuantity(Quantity q, const MassExcesses& m, long long Z, long long N) {
    const std::optional<double> self = at(m, Z, N);
    const Partner p = partner(q, Z, N);
    // The partner is looked up only when the nucleus itself is there, so the single test of other
    // below covers both.
    const std::optional<double> other = self ? at(m, p.Z, p.N) : std::nullopt;
    if (!other) return std::nullopt;
    // Written as the formulas of the header read, so that each value is the
    // same sum in the same order.
    return p.sign < 0.0 ? *other + p.constant - *self : *self - *other + p.constant;
}

std::optional<double> derivedUncertainty(Quantity q, const MassExcesses& errors, long long Z, long long N) {
    const std::optional<double> self = at(errors, Z, N);
    const Partner p = partner(q, Z, N);
    const std::optional<double> other = self ? at(errors, p.Z, p.N) : std::nullopt;
    if (!other) return std::nullopt;
    // The sign and the constant of the partner play no part in the error: 0.003 and 0.004 MeV give
    // 0.005 MeV for a sum as for a difference.
    return std::hypot(*self, *other);
}

// Dereferences Eth without a test, so the row must have one; theoryMassExcesses calls it for
// computed rows only.
double theoryMassExcess(const EmassRow& row) {
    return theoreticalMassExcess(*row.Eth, static_cast<double>(row.A), static_cast<double>(row.Z));
}

MassExcesses theoryMassExcesses(const EmassFile& file) {
    MassExcesses m;
    for (const EmassRow& r : file.rows) {
        // emplace leaves an existing key alone, so the first computed row of a nucleus decides.
        if (r.computed()) m.emplace(std::make_pair(r.Z, r.N()), theoryMassExcess(r));
    }
    return m;
}

MassExcesses fileExperimentalMassExcesses(const EmassFile& file) {
    MassExcesses m;
    for (const EmassRow& r : file.rows) {
        if (r.measured()) m.emplace(std::make_pair(r.Z, r.N()), *r.Mexp);
    }
    return m;
}

MassExcesses tableMassExcesses(const MassTable& table) {
    MassExcesses m;
    for (const MassTableRecord& r : table.records()) {
        // The key is (Z, N) and the record holds A, hence A - Z; both are widened to the key's
        // long long.
        m.emplace(std::make_pair(static_cast<long long>(r.Z), static_cast<long long>(r.A - r.Z)), r.massExcess);
    }
    return m;
}

MassExcesses tableMassUncertainties(const MassTable& table) {
    MassExcesses m;
    std::set<std::pair<long long, long long>> seen;  // the first record of a nucleus decides, as for its mass
    for (const MassTableRecord& r : table.records()) {
        const auto key = std::make_pair(static_cast<long long>(r.Z), static_cast<long long>(r.A - r.Z));
        // A nucleus is marked as seen even when its record has no uncertainty. If the first record
        // has none and a second gives 0.01, the result stays missing, since 0.01 would belong to a
        // mass that tableMassExcesses did not take.
        if (seen.insert(key).second && r.uncertainty) m.emplace(key, *r.uncertainty);
    }
    return m;
}

}  // namespace emass::analysis

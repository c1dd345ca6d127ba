#include "analysis/derived_quantities.hpp"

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

std::optional<double> derivedQuantity(Quantity q, const MassExcesses& m, long long Z, long long N) {
    const auto at = [&](long long z, long long n) -> std::optional<double> {
        const auto it = m.find({z, n});
        if (it == m.end()) return std::nullopt;
        return it->second;
    };
    const std::optional<double> self = at(Z, N);
    if (!self) return std::nullopt;
    std::optional<double> other;
    switch (q) {
    case Quantity::S1n:
        if ((other = at(Z, N - 1))) return *other + kNeutronMassExcess - *self;
        break;
    case Quantity::S2n:
        if ((other = at(Z, N - 2))) return *other + 2.0 * kNeutronMassExcess - *self;
        break;
    case Quantity::S1p:
        if ((other = at(Z - 1, N))) return *other + kHydrogenMassExcess - *self;
        break;
    case Quantity::S2p:
        if ((other = at(Z - 2, N))) return *other + 2.0 * kHydrogenMassExcess - *self;
        break;
    case Quantity::Qalpha:
        if ((other = at(Z - 2, N - 2))) return *self - *other - kHelium4MassExcess;
        break;
    case Quantity::QbetaMinus:
        if ((other = at(Z + 1, N - 1))) return *self - *other;
        break;
    case Quantity::QEC:
        if ((other = at(Z - 1, N + 1))) return *self - *other;
        break;
    }
    return std::nullopt;
}

double theoryMassExcess(const EmassRow& row) {
    return theoreticalMassExcess(*row.Eth, static_cast<double>(row.A), static_cast<double>(row.Z));
}

MassExcesses theoryMassExcesses(const EmassFile& file) {
    MassExcesses m;
    for (const EmassRow& r : file.rows) {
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
        m.emplace(std::make_pair(static_cast<long long>(r.Z), static_cast<long long>(r.A - r.Z)), r.massExcess);
    }
    return m;
}

}  // namespace emass::analysis

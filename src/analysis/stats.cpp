/*
 * Compares computed masses, and the S2n and Qalpha formed from them, with experiment and sums up
 * the differences by region of the chart. computeStats first picks the computed rows, then goes
 * over them three times: for the sections of all, known and other nuclei, for the list of worst
 * masses, and for the comparison with other models. valueOf supplies each quantity from any set of
 * masses and summarize reduces each list of differences, so all models are treated alike.
 */
#include "analysis/stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace emass::analysis {
namespace {

bool nearClosedShell(long long n) {
    // Within two nucleons on either side: 48 to 52 count for 50, while 23 to 25 lie between the
    // bands of 20 and 28.
    for (const long long magic : {8, 20, 28, 50, 82, 126}) {
        if (std::llabs(n - magic) <= 2) return true;
    }
    return false;
}

std::optional<double> at(const MassExcesses& m, long long Z, long long N) {
    const auto it = m.find({Z, N});
    if (it == m.end()) return std::nullopt;
    return it->second;
}

// The value of a compared quantity from a set of masses.
std::optional<double> valueOf(Compared c, const MassExcesses& m, long long Z, long long N) {
    switch (c) {
    case Compared::mass: return at(m, Z, N);
    case Compared::S2n: return derivedQuantity(Quantity::S2n, m, Z, N);
    case Compared::Qalpha: return derivedQuantity(Quantity::Qalpha, m, Z, N);
    }
    return std::nullopt;
}

// The place of a quantity in the arrays of the report, so the values of Compared must number those
// places from 0.
std::size_t index(Compared c) { return static_cast<std::size_t>(c); }

}  // namespace

Summary summarize(const std::vector<double>& d) {
    Summary s;
    s.count = d.size();
    // Returns before the divisions by n; count 0 marks the summary as empty.
    if (d.empty()) return s;
    double sum = 0.0, squares = 0.0;
    for (const double x : d) {
        sum += x;
        squares += x * x;
    }
    const double n = static_cast<double>(d.size());
    const double mean = sum / n;
    double spread = 0.0;
    // A second pass, as the mean must be known first. The spread is divided by n, not n - 1, so
    // rms^2 = mean^2 + sd^2: differences of 1 and 3 give mean 2, sd 1 and rms sqrt(5), about 2.24.
    for (const double x : d) spread += (x - mean) * (x - mean);
    s.mean = mean;
    s.rms = std::sqrt(squares / n);
    s.sd = std::sqrt(spread / n);
    return s;
}

const char* comparedName(Compared c) {
    switch (c) {
    case Compared::mass: return "mass";
    case Compared::S2n: return "S2n";
    case Compared::Qalpha: return "Qalpha";
    }
    return "";
}

const std::vector<Region>& statsRegions() {
    // The regions overlap, so their counts do not add up to that of "all". A nucleus with |beta2|
    // from 0.05 to below 0.15, or with no beta2, is in neither shape region. fitRmsByRegion goes
    // through the same list, so a test added here must do with A, Z and beta, the only fields it
    // fills.
    static const std::vector<Region> regions = {
        {"all", [](const EmassRow&) { return true; }},
        {"A < 60", [](const EmassRow& r) { return r.A < 60; }},
        {"60 <= A < 150", [](const EmassRow& r) { return r.A >= 60 && r.A < 150; }},
        {"A >= 150", [](const EmassRow& r) { return r.A >= 150; }},
        {"even-even", [](const EmassRow& r) { return r.Z % 2 == 0 && r.N() % 2 == 0; }},
        {"odd-A", [](const EmassRow& r) { return r.A % 2 == 1; }},
        {"odd-odd", [](const EmassRow& r) { return r.Z % 2 == 1 && r.N() % 2 == 1; }},
        {"spherical |beta2| < 0.05", [](const EmassRow& r) { return r.beta[0] && std::fabs(*r.beta[0]) < 0.05; }},
        {"deformed |beta2| >= 0.15", [](const EmassRow& r) { return r.beta[0] && std::fabs(*r.beta[0]) >= 0.15; }},
        {"near closed shells", [](const EmassRow& r) { return nearClosedShell(r.Z) || nearClosedShell(r.N()); }},
    };
    return regions;
}

StatsReport computeStats(const EmassFile& file, const MassExcesses& experiment,
                         const std::optional<std::pair<std::string, std::set<std::pair<long long, long long>>>>& known,
                         const std::vector<Peer>& peers, const MassExcesses* theoryGiven) {
    StatsReport report;
    // Masses handed in take the place of those of the file; the rows, and with them the shapes
    // that decide the regions, still come from the file.
    const MassExcesses theory = theoryGiven ? *theoryGiven : theoryMassExcesses(file);

    // The computed rows, each nucleus once (its first row).
    std::vector<const EmassRow*> rows;
    std::set<std::pair<long long, long long>> seen;
    for (const EmassRow& r : file.rows) {
        // computed() is asked first, so a row without a result does not use up its nucleus: a
        // later computed row of it is still taken.
        if (r.computed() && seen.insert({r.Z, r.N()}).second) rows.push_back(&r);
    }

    struct Split {
        std::string name;
        std::function<bool(const EmassRow&)> in;
    };
    std::vector<Split> splits = {{"all nuclei", [](const EmassRow&) { return true; }}};
    if (known) {
        // The tests hold a pointer to the set instead of a copy each; `known` outlives them, as
        // they are dropped when the function returns.
        const auto* nuclei = &known->second;
        splits.push_back({"in " + known->first, [nuclei](const EmassRow& r) { return nuclei->count({r.Z, r.N()}) > 0; }});
        splits.push_back(
            {"not in " + known->first, [nuclei](const EmassRow& r) { return nuclei->count({r.Z, r.N()}) == 0; }});
    }

    for (const Split& split : splits) {
        StatsSection section{split.name, {}};
        for (const Region& region : statsRegions()) {
            RegionSummary summary{region.name, {}};
            for (Compared c : kCompared) {
                std::vector<double> d;
                for (const EmassRow* r : rows) {
                    if (!split.in(*r) || !region.contains(*r)) continue;
                    const auto th = valueOf(c, theory, r->Z, r->N()), ex = valueOf(c, experiment, r->Z, r->N());
                    // Only nuclei with both values count, so the counts can differ between
                    // quantities: a nucleus whose neighbour has no mass adds to the mass summary
                    // but not to S2n.
                    if (th && ex) d.push_back(*th - *ex);
                }
                summary.of[index(c)] = summarize(d);
            }
            section.regions.push_back(summary);
        }
        report.sections.push_back(section);
    }

    for (const EmassRow* r : rows) {
        const auto th = at(theory, r->Z, r->N()), ex = at(experiment, r->Z, r->N());
        if (!th || !ex) continue;
        // Counted before the list is cut to ten, so this is the number of all nuclei compared by
        // mass.
        ++report.nuclei;
        report.worst.push_back({r->A, r->Z, r->N(), r->beta[0], *th, *ex, *th - *ex});
    }
    // By size without sign, so -3 comes before 2. Nuclei with equal deviations keep the order of
    // the table.
    std::stable_sort(report.worst.begin(), report.worst.end(), [](const WorstNucleus& a, const WorstNucleus& b) {
        return std::fabs(a.difference) > std::fabs(b.difference);
    });
    if (report.worst.size() > 10) report.worst.resize(10);

    if (!peers.empty()) {
        report.models.push_back("emass");
        for (const Peer& p : peers) report.models.push_back(p.name);
        for (const Region& region : statsRegions()) {
            PeerRegion pr;
            pr.region = region.name;
            for (Compared c : kCompared) {
                // One list of differences per model, in the order of report.models: emass at 0,
                // the peers after it.
                std::vector<std::vector<double>> d(report.models.size());
                for (const EmassRow* r : rows) {
                    if (!region.contains(*r)) continue;
                    const auto ex = valueOf(c, experiment, r->Z, r->N());
                    if (!ex) continue;
                    // A model without a value adds nothing and would shift those after it, so
                    // values[m] belongs to model m only once the size check has passed. With two
                    // peers, a nucleus that has just two of the three values is left out for all.
                    std::vector<double> values;
                    if (const auto th = valueOf(c, theory, r->Z, r->N())) values.push_back(*th);
                    for (const Peer& p : peers) {
                        if (const auto v = valueOf(c, p.masses, r->Z, r->N())) values.push_back(*v);
                    }
                    if (values.size() != report.models.size()) continue;  // the same nuclei for every model
                    for (std::size_t m = 0; m < values.size(); ++m) d[m].push_back(values[m] - *ex);
                }
                // The lists grow together, one entry each per nucleus, so the length of the first
                // is the count for every model.
                pr.count[index(c)] = d[0].size();
                for (const auto& dm : d) {
                    const Summary s = summarize(dm);
                    pr.rms[index(c)].push_back(s.rms);
                    pr.mean[index(c)].push_back(s.mean);
                }
            }
            report.peers.push_back(pr);
        }
    }
    return report;
}

}  // namespace emass::analysis

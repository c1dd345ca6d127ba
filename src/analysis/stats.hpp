#pragma once
// The accuracy of a result table by region of the chart: count, rms, mean
// and standard deviation of Mth - Mexp and of the differences theory -
// experiment of S2n and Q-alpha, for the whole file and by region; the ten
// worst nuclei; the split into nuclei of a known table and the others; and
// other models' tables on exactly the same nuclei.
//
// rms = sqrt(mean of d^2), sd = sqrt(mean of (d - mean)^2), so that
// rms^2 = mean^2 + sd^2.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"

namespace emass::analysis {

struct Summary {
    std::size_t count = 0;
    std::optional<double> rms, mean, sd;  // missing for no value
};
Summary summarize(const std::vector<double>& d);

// A region of the chart, by the row of its nucleus.
struct Region {
    std::string name;
    std::function<bool(const EmassRow&)> contains;
};
// all; A < 60, 60 <= A < 150, A >= 150; even-even, odd-A, odd-odd;
// spherical |beta2| < 0.05, deformed |beta2| >= 0.15; near closed shells
// (Z or N within 2 of 8, 20, 28, 50, 82, 126).
const std::vector<Region>& statsRegions();

// The quantities compared.
enum class Compared { mass, S2n, Qalpha };
inline constexpr Compared kCompared[] = {Compared::mass, Compared::S2n, Compared::Qalpha};
const char* comparedName(Compared c);

struct RegionSummary {
    std::string region;
    Summary of[3];  // by Compared
};

struct StatsSection {
    std::string name;  // "all nuclei", "in TABLE", "not in TABLE"
    std::vector<RegionSummary> regions;
};

struct WorstNucleus {
    long long A, Z, N;
    std::optional<double> beta2;
    double Mth, Mexp, difference;
};

// Another model's table, by name.
struct Peer {
    std::string name;
    MassExcesses masses;
};

struct PeerRegion {
    std::string region;
    std::size_t count[3] = {0, 0, 0};  // by Compared
    // by Compared, then by model (emass first, then the peers): rms, mean
    std::vector<std::optional<double>> rms[3], mean[3];
};

struct StatsReport {
    std::size_t nuclei = 0;  // computed and with an experimental mass
    std::vector<StatsSection> sections;
    std::vector<WorstNucleus> worst;  // at most ten, the largest |Mth - Mexp| first
    std::vector<std::string> models;  // "emass" and the peers
    std::vector<PeerRegion> peers;    // empty without peers
};

// `known`: the nuclei (Z, N) of the known table, or nothing for no split.
// `theory`: the theory's mass excesses when they are not the Mth of the
// file's rows (the corrected masses of emass correct).
StatsReport computeStats(const EmassFile& file, const MassExcesses& experiment,
                         const std::optional<std::pair<std::string, std::set<std::pair<long long, long long>>>>& known,
                         const std::vector<Peer>& peers, const MassExcesses* theory = nullptr);

}  // namespace emass::analysis

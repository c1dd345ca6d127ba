// emass correct at the size of its use: the Gaussian process trained on the
// whole 2020 table (the 2457 measured nuclei of KR*'s run over it, with
// N, Z >= 8, results/krstar-mas20) and applied to 10 000 nuclei of the chart
// (Z 8 to 120, 89 isotopes a chain about the valley of stability), the
// corrected mass and the uncertainties of the seven differences of every
// nucleus from the joint covariance. Reports the seconds of each step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "correction/mass_correction.hpp"
#include "program/mass_table.hpp"

namespace {

using namespace emass;

const std::string kSource = EMASS_SOURCE_DIR;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void TrainOn2020TableAndApplyTo10000Nuclei(benchmark::State& state) {
    const analysis::EmassFile file = analysis::mergeEmassFiles(
        {analysis::loadEmassFile(kSource + "/results/krstar-mas20/EMASS.DAT"),
         analysis::loadEmassFile(kSource + "/results/krstar-mas20/extra/EMASS.DAT")});
    const analysis::MassExcesses masses =
        analysis::tableMassExcesses(MassTable::load(kSource + "/data/mass.mas20"));
    std::vector<std::pair<long long, long long>> nuclei;
    std::map<std::pair<long long, long long>, std::size_t> index;
    for (long long Z = 8; Z <= 120; ++Z) {
        const double A = 2.0 * Z + 0.0062 * std::pow(2.0 * Z, 5.0 / 3.0) * 1.0;  // about the valley
        const long long centre = static_cast<long long>(std::lround(A)) - Z;
        for (long long N = std::max(8LL, centre - 44); N <= std::max(8LL, centre - 44) + 88; ++N) {
            index[{Z, N}] = nuclei.size();
            nuclei.push_back({Z, N});
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const std::pair<long long, long long> offsets[] = {{0, 1}, {0, 2}, {1, 0}, {2, 0}, {2, 2}, {-1, 1}, {1, -1}};
    for (std::size_t i = 0; i < nuclei.size(); ++i) {
        for (const auto& [dz, dn] : offsets) {
            const auto it = index.find({nuclei[i].first - dz, nuclei[i].second - dn});
            if (it != index.end()) pairs.push_back({i, it->second});
        }
    }
    double train = 0.0, apply = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        correction::Correction c = correction::trainCorrection(
            correction::trainingNuclei(file, masses, "mass.mas20", correction::Classes::one),
            correction::Classes::one, "mass.mas20");
        train = seconds(t0);
        const auto t1 = std::chrono::steady_clock::now();
        const correction::CorrectionModel model(c);
        const auto p = model.predict(nuclei, pairs);
        benchmark::DoNotOptimize(p.pairCovariance.data());
        apply = seconds(t1);
    }
    state.counters["nuclei"] = static_cast<double>(nuclei.size());
    state.counters["pairs"] = static_cast<double>(pairs.size());
    state.counters["train_s"] = train;
    state.counters["apply_s"] = apply;
}
BENCHMARK(TrainOn2020TableAndApplyTo10000Nuclei)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

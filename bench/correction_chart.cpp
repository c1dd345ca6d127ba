// emass correct at the size of its use: the Gaussian process trained on the
// whole 2020 table (the 2457 measured nuclei of KR*'s run over it, with
// N, Z >= 8, results/krstar-mas20) and applied to 10 000 nuclei of the chart
// (Z 8 to 120, 89 isotopes a chain about the valley of stability), the
// corrected mass and the uncertainties of the seven differences of every
// nucleus from the joint covariance. Reports the seconds of each step, on
// the threads given as the benchmark's argument; and the floor of a step of
// the training, one Cholesky factorisation of the 2457 x 2457 covariance:
// the tiled one of the training (any threads, the same bits) against
// OpenBLAS's own threaded dpotrf on as many threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "correction/dense_algebra.hpp"
#include "correction/mass_correction.hpp"
#include "program/mass_table.hpp"

namespace {

using namespace emass;

const std::string kSource = EMASS_SOURCE_DIR;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void openblas_set_num_threads(int);
}

analysis::EmassFile trainingRun() {
    return analysis::mergeEmassFiles({analysis::loadEmassFile(kSource + "/results/krstar-mas20/EMASS.DAT"),
                                      analysis::loadEmassFile(kSource + "/results/krstar-mas20/extra/EMASS.DAT")});
}

analysis::MassExcesses masses2020() {
    return analysis::tableMassExcesses(MassTable::load(kSource + "/data/mass.mas20"));
}

// K + sn^2 I of the 2020 training nuclei at the hyperparameters trained on
// them (tables/krstar-mas20/krstar-mas20.corr, rounded).
std::vector<double> trainingCovariance(int& n) {
    const auto nuclei = correction::trainingNuclei(trainingRun(), masses2020(), "mass.mas20", correction::Classes::one);
    n = static_cast<int>(nuclei.size());
    const correction::Hyperparameters h{0.43937, 2.05176, 3.14881, 0.211883};
    std::vector<double> k(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            k[static_cast<std::size_t>(j) * n + i] =
                correction::kernel(h, correction::pointOf(nuclei[i].Z, nuclei[i].N),
                                   correction::pointOf(nuclei[j].Z, nuclei[j].N)) +
                (i == j ? h.noise * h.noise : 0.0);
        }
    }
    return k;
}

void TiledCholeskyOf2020Covariance(benchmark::State& state) {
    int n = 0;
    const std::vector<double> k = trainingCovariance(n);
    correction::Workers workers(static_cast<unsigned>(state.range(0)));
    std::vector<double> a;
    for (auto _ : state) {
        state.PauseTiming();
        a = k;
        state.ResumeTiming();
        benchmark::DoNotOptimize(correction::choleskyFactor(a.data(), n, &workers));
    }
    state.counters["n"] = n;
}
BENCHMARK(TiledCholeskyOf2020Covariance)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenBLAS's threads are switched on for this one call only (the
// correction's own calls keep them off).
void OpenBlasDpotrfOf2020Covariance(benchmark::State& state) {
    int n = 0;
    const std::vector<double> k = trainingCovariance(n);
    std::vector<double> a;
    openblas_set_num_threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        a = k;
        state.ResumeTiming();
        int info = 0;
        dpotrf_("L", &n, a.data(), &n, &info, 1);
        benchmark::DoNotOptimize(info);
    }
    openblas_set_num_threads(1);
    state.counters["n"] = n;
}
BENCHMARK(OpenBlasDpotrfOf2020Covariance)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void TrainOn2020TableAndApplyTo10000Nuclei(benchmark::State& state) {
    const analysis::EmassFile file = trainingRun();
    const analysis::MassExcesses masses = masses2020();
    correction::Workers workers(static_cast<unsigned>(state.range(0)));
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
    int steps = 0, factorisations = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        correction::TrainingControl control;
        control.workers = &workers;
        correction::Correction c = correction::trainCorrection(
            correction::trainingNuclei(file, masses, "mass.mas20", correction::Classes::one),
            correction::Classes::one, "mass.mas20", control);
        train = seconds(t0);
        steps = c.processes[0].steps;
        factorisations = c.processes[0].factorisations;
        const auto t1 = std::chrono::steady_clock::now();
        const correction::CorrectionModel model(c, &workers);
        const auto p = model.predict(nuclei, pairs);
        benchmark::DoNotOptimize(p.pairCovariance.data());
        apply = seconds(t1);
    }
    state.counters["nuclei"] = static_cast<double>(nuclei.size());
    state.counters["pairs"] = static_cast<double>(pairs.size());
    state.counters["train_s"] = train;
    state.counters["apply_s"] = apply;
    state.counters["steps"] = steps;
    state.counters["factorisations"] = factorisations;
}
BENCHMARK(TrainOn2020TableAndApplyTo10000Nuclei)->Arg(8)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The fit of the macroscopic parameters at fixed shapes and shell
// corrections over the 2149 nuclei of AME2003 with N, Z >= 8 (their A and Z;
// shapes and shell sums made up, energies from KR with noise of half an
// MeV), from a start a few per cent off: all nine parameters, the four of
// the volume, surface and symmetry terms, and c1 alone. Reports the rms
// before and after and the iterations of the solver.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "program/parameter_sets.hpp"
#include "fit/fit_parameters.hpp"
#include "fit/least_squares.hpp"
#include "fit/synthetic_details.hpp"

namespace {

using namespace emass;
using namespace emass::fit;

std::vector<FitObservation> chartObservations(const ModelParameters& p) {
    std::ifstream in(EMASS_MASS_TABLE_PATH);
    if (!in) throw std::runtime_error("the mass table " EMASS_MASS_TABLE_PATH " cannot be opened");
    testing::Sequence r(2003);
    std::vector<FitObservation> obs;
    double A = 0, Z = 0, m = 0;
    while (in >> A >> Z >> m) {
        if (Z < 8 || A - Z < 8) continue;
        NucleusDetails d;
        d.A = A;
        d.Z = Z;
        d.beta2 = r.uniform(0.0, 1.0) < 0.3 ? 0.0 : r.uniform(-0.25, 0.35);
        d.beta4 = r.uniform(-0.08, 0.12);
        d.beta6 = r.uniform(-0.03, 0.03);
        d.S = r.uniform(-12.0, 6.0);
        d = testing::withEnergy(d, p);
        obs.push_back({d, d.Eth + r.uniform(-0.5, 0.5), 1.0});
    }
    return obs;
}

void fitChart(benchmark::State& state, const char* free) {
    const ModelParameters truth = krParameterSet().params;
    const std::vector<FitObservation> obs = chartObservations(truth);
    const std::vector<int> freeList = parseFreeParameterList(free);
    ModelParameters start = truth;
    for (std::size_t k = 0; k < freeList.size(); ++k) {
        setFitParameter(start, freeList[k], fitParameterValue(truth, freeList[k]) * (k % 2 ? 0.97 : 1.04));
    }
    FitResult last;
    for (auto _ : state) {
        last = fitParameters(obs, start, freeList);
        benchmark::ClobberMemory();
    }
    state.counters["nuclei"] = static_cast<double>(obs.size());
    state.counters["iterations"] = last.iterations;
    state.counters["rms_before_MeV"] = last.rmsBefore;
    state.counters["rms_after_MeV"] = last.rmsAfter;
}

BENCHMARK_CAPTURE(fitChart, all_nine, "all")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fitChart, liquid_drop_four, "av,as,csym,kappa")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fitChart, c1_alone, "c1")->Unit(benchmark::kMillisecond);

}  // namespace

// One energy evaluation (totalEnergy with the real microscopic correction),
// and whole nuclei (five shape searches each) with and without the reuse of
// repeated microscopic requests. Release build.
//
// The nucleus benchmarks run once (a 208Pb search takes seconds, 238U much
// longer; select them with --benchmark_filter) and report the microscopic
// requests made, those computed afresh and the evaluations saved. After the
// timed search, every microscopic call it computed is made again and its
// blocks are solved by the program's solver and by the floor, LAPACK's ssyev
// of the system library, each timed by the thread's CPU clock: solves_s and
// floor_s are the sums over the calls, solves_per_floor and nucleus_per_floor
// (the whole search's CPU time) their ratios.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

#include "block_floor.hpp"
#include "woods_saxon/microscopic_correction.hpp"

#include "energy/microscopic_memo.hpp"
#include "energy/microscopic_seam.hpp"
#include "energy/total_energy.hpp"
#include "program/compute_nucleus.hpp"
#include "program/parameter_sets.hpp"
#include "search/shape_search.hpp"

namespace {

using namespace emass;

// The real computation, every request computed afresh.
MicroscopicFunction withoutReuse(EventSink& records) {
    MicroscopicComputation compute = makeMicroscopicComputation();
    return [compute, &records](const MicroscopicRequest& r) { return compute(r, records); };
}

// 208Pb with the set KR at beta2 = 0.2, beta4 = 0.05: a neutron and a proton call.
void BM_TotalEnergy208Pb(benchmark::State& state) {
    const ParameterSet set = krParameterSet();
    // The trace line made as the console gets it.
    std::ostringstream console;
    ConsoleRecords records(console);
    EnergyContext ctx;
    ctx.params = &set.params;
    ctx.NDIM = set.NDIM;
    ctx.A = 208.0;
    ctx.Z = 82.0;
    ctx.trace = &records;
    const bool reuse = state.range(0) != 0;
    ctx.microscopic = reuse ? makeMicroscopicCorrection(records) : withoutReuse(records);
    const ShapeVector shape{0.2, 0.05};
    double E = 0.0;
    for (auto _ : state) {
        // The result is kept and reported; DoNotOptimize on a double that is
        // read afterwards is avoided (with GCC it can leave the value garbled).
        E = totalEnergy(ctx, shape).energy;
        benchmark::ClobberMemory();
        console.str(std::string());
    }
    state.counters["E_MeV"] = E;
}

// One nucleus as the program computes it: all starts of the shape search.
void nucleus(benchmark::State& state, const ParameterSet& set, double A, double Z) {
    const bool reuse = state.range(0) != 0;
    RunSettings settings;
    settings.params = set.params;
    settings.NDIM = set.NDIM;
    std::shared_ptr<MicroscopicMemo> memo;
    long long plainCalls = 0;
    std::vector<MicroscopicRequest> computedRequests;
    NucleusMethods methods{[](EnergyContext& ctx, ShapeVector& shape) { return searchShape(ctx, shape); },
                           [&](EventSink& records) -> MicroscopicFunction {
                               if (reuse) {
                                   MicroscopicComputation compute = makeMicroscopicComputation();
                                   MicroscopicComputation logged = [compute, &computedRequests](
                                                                       const MicroscopicRequest& r, EventSink& sink) {
                                       computedRequests.push_back(r);
                                       return compute(r, sink);
                                   };
                                   memo = std::make_shared<MicroscopicMemo>(logged, records);
                                   return [memo](const MicroscopicRequest& r) { return (*memo)(r); };
                               }
                               MicroscopicFunction plain = withoutReuse(records);
                               return [plain, &plainCalls](const MicroscopicRequest& r) {
                                   ++plainCalls;
                                   return plain(r);
                               };
                           }};
    const NucleusInput input{A, Z, 0.0, 0.0};
    double Eth = 0.0;
    double searchSeconds = 0.0;
    for (auto _ : state) {
        CollectedOutput out;
        const double t0 = bench::threadSeconds();
        Eth = computeNucleus(settings, input, methods, out).result.value().bestEnergy;
        searchSeconds += bench::threadSeconds() - t0;
    }
    const bool mirror = set.params.IMIRR == 1 && 2.0 * Z != A;
    const double perEvaluation = mirror ? 4.0 : 2.0;
    const double requests = reuse ? static_cast<double>(memo->requests()) : static_cast<double>(plainCalls);
    const double computed = reuse ? static_cast<double>(memo->computed()) : requests;
    state.counters["Eth_MeV"] = Eth;
    state.counters["evaluations"] = requests / perEvaluation;
    state.counters["micro_requests"] = requests;
    state.counters["micro_computed"] = computed;
    state.counters["evaluations_saved"] = (requests - computed) / perEvaluation;
    if (reuse) {
        // The calls the search computed, made again one by one; their blocks
        // solved by the program's solver and by the floor.
        Calculation calc;
        bench::LapackSolves lapack;
        double solveSeconds = 0.0, floorSeconds = 0.0;
        for (const MicroscopicRequest& r : computedRequests) {
            microscopicCorrection(calc, r);
            const bench::BlockMatrices blocks = bench::blockMatricesOf(calc);
            const double t0 = bench::threadSeconds();
            bench::solveAll(*calc.spectrum, blocks);
            const double t1 = bench::threadSeconds();
            lapack(blocks);
            const double t2 = bench::threadSeconds();
            solveSeconds += t1 - t0;
            floorSeconds += t2 - t1;
        }
        state.counters["search_s"] = searchSeconds;
        state.counters["solves_s"] = solveSeconds;
        state.counters["floor_s"] = floorSeconds;
        state.counters["solves_per_floor"] = solveSeconds / floorSeconds;
        state.counters["nucleus_per_floor"] = searchSeconds / floorSeconds;
    }
}

void BM_Nucleus208PbKR(benchmark::State& state) { nucleus(state, krParameterSet(), 208.0, 82.0); }
void BM_Nucleus238UKR(benchmark::State& state) { nucleus(state, krParameterSet(), 238.0, 92.0); }
void BM_Nucleus42CaKRStar(benchmark::State& state) { nucleus(state, krStarParameterSet(), 42.0, 20.0); }

}  // namespace

BENCHMARK(BM_TotalEnergy208Pb)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nucleus208PbKR)->ArgName("reuse")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Nucleus42CaKRStar)->ArgName("reuse")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Nucleus238UKR)->ArgName("reuse")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

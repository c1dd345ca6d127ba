// One microscopic correction of 208Pb at a deformed shape: the neutron call
// and the proton call (with its Coulomb potential) that every energy
// evaluation makes; the eigenvalue solves of the same block matrices alone,
// as the call makes them (each block reduced, then the QL stages of all
// blocks side by side); the floor, LAPACK's ssyev (eigenvalues only) of the
// system library on the same blocks; and the ratios of a whole call to its
// solves and of the solves to the floor, measured in one run by alternating
// them. Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>
#include <vector>

#include "block_floor.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace {

using namespace emass;
using emass::bench::BlockMatrices;
using emass::bench::blockMatricesOf;
using emass::bench::LapackSolves;
using emass::bench::solveAll;
using emass::bench::threadSeconds;

// 208Pb with the potential of the set KR at beta2 = 0.2, beta4 = 0.05 (and
// beta3 for the reflection-asymmetric variant).
struct Lead208 {
    double A = 208.0, Z = 82.0;
    double beta2 = 0.2, beta3 = 0.0, beta4 = 0.05, beta5 = 0.0, beta6 = 0.0;
    double radius = 1.3840356614 * std::pow(208.0, 0.33333298563957214);
    double diffuseness = 0.7842029057;
    int kind = 0;
    double depth() const { return kind == 0 ? -42.5574 : -52.3993; }
    double lambda() const { return 26.3162915525 * (1.0 + (kind == 0 ? 126.0 : 82.0) / 208.0); }
};

Lead208 lead(int kind, double beta3) {
    Lead208 n;
    n.kind = kind;
    n.beta3 = beta3;
    return n;
}

double call(Calculation& calc, const Lead208& n) {
    return microscopicCorrection(calc, MicroscopicRequest{n.A, n.Z, n.beta2, n.beta3, n.beta4, n.beta5, n.beta6,
                                                          n.depth(), n.radius, n.diffuseness, n.lambda(), n.kind});
}

// range(0): kind (0 neutrons, 1 protons); range(1): 1 for beta3 = 0.05.
double beta3Of(const benchmark::State& state) { return state.range(1) != 0 ? 0.05 : 0.0; }

void BM_MicroscopicCall208Pb(benchmark::State& state) {
    Calculation calc;
    const Lead208 n = lead(static_cast<int>(state.range(0)), beta3Of(state));
    double result = 0.0;
    for (auto _ : state) {
        result = call(calc, n);
        benchmark::ClobberMemory();
    }
    state.counters["shell_MeV"] = result;
}

// 208Pb called once at the benchmark's shape, and the matrices of the
// blocks of that call.
struct CalledLead {
    Calculation calc;
    Lead208 n;
    BlockMatrices blocks;
    explicit CalledLead(const benchmark::State& state) : n(lead(static_cast<int>(state.range(0)), beta3Of(state))) {
        call(calc, n);
        blocks = blockMatricesOf(calc);
    }
};

// The solves of all blocks by `solve` (returning the lowest level) per iteration.
template <class Solve>
void timeSolves(benchmark::State& state, const CalledLead& lead, Solve&& solve) {
    float lowest = 0.0f;
    for (auto _ : state) {
        lowest = solve(lead.blocks);
        benchmark::ClobberMemory();
    }
    state.counters["blocks"] = static_cast<double>(lead.blocks.matrices.size());
    state.counters["lowest_MeV"] = lowest;
}

void BM_BlockSolves208Pb(benchmark::State& state) {
    CalledLead lead(state);
    timeSolves(state, lead, [&lead](const BlockMatrices& blocks) { return solveAll(*lead.calc.spectrum, blocks); });
}

void BM_LapackFloor208Pb(benchmark::State& state) {
    const CalledLead lead(state);
    LapackSolves lapack;
    timeSolves(state, lead, lapack);
}

// Each iteration: the solves of the call's blocks, then LAPACK's on the same
// blocks, timed by the thread's CPU clock; solves_per_floor and
// call_per_floor (one whole call per iteration too) are ratios of the sums.
void BM_RatiosToLapackFloor208Pb(benchmark::State& state) {
    CalledLead lead(state);
    Calculation& calc = lead.calc;
    const Lead208& n = lead.n;
    const BlockMatrices& blocks = lead.blocks;
    LapackSolves lapack;
    double callSeconds = 0.0, solveSeconds = 0.0, floorSeconds = 0.0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        solveAll(*calc.spectrum, blocks);
        const double t1 = threadSeconds();
        lapack(blocks);
        const double t2 = threadSeconds();
        call(calc, n);
        const double t3 = threadSeconds();
        solveSeconds += t1 - t0;
        floorSeconds += t2 - t1;
        callSeconds += t3 - t2;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["solves_ms"] = 1.0e3 * solveSeconds / iterations;
    state.counters["floor_ms"] = 1.0e3 * floorSeconds / iterations;
    state.counters["call_ms"] = 1.0e3 * callSeconds / iterations;
    state.counters["solves_per_floor"] = solveSeconds / floorSeconds;
    state.counters["call_per_floor"] = callSeconds / floorSeconds;
}

// The matrices of all blocks of the call, from the tables it built.
void BM_BlockMatrices208Pb(benchmark::State& state) {
    CalledLead lead(state);
    Calculation& calc = lead.calc;
    std::size_t blocks = 0;
    for (auto _ : state) {
        blocks = blockMatricesOf(calc).matrices.size();
        benchmark::ClobberMemory();
    }
    double elements = 0.0;
    for (int d : blockMatricesOf(calc).dimensions) elements += 0.5 * d * (d + 1.0);
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["elements"] = elements;
}

// Each iteration: one whole call, then the solves of its blocks alone, timed
// by the thread's CPU clock. call_per_solves is the ratio of the sums.
void BM_CallToSolvesRatio208Pb(benchmark::State& state) {
    CalledLead lead(state);
    Calculation& calc = lead.calc;
    const Lead208& n = lead.n;
    const BlockMatrices& blocks = lead.blocks;
    double callSeconds = 0.0, solveSeconds = 0.0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        call(calc, n);
        const double t1 = threadSeconds();
        solveAll(*calc.spectrum, blocks);
        const double t2 = threadSeconds();
        callSeconds += t1 - t0;
        solveSeconds += t2 - t1;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["call_ms"] = 1.0e3 * callSeconds / iterations;
    state.counters["solves_ms"] = 1.0e3 * solveSeconds / iterations;
    state.counters["call_per_solves"] = callSeconds / solveSeconds;
}

// Each iteration: one whole call without the pairing correction, then the
// same call with it (range(1): 1 BCS, 2 Lipkin-Nogami), timed by the
// thread's CPU clock; with_per_without is the ratio of the sums, the cost
// the option adds to a microscopic call.
void BM_PairingCallRatio208Pb(benchmark::State& state) {
    Calculation calc;
    const Lead208 n = lead(static_cast<int>(state.range(0)), 0.0);
    MicroscopicRequest plain{n.A, n.Z, n.beta2, n.beta3, n.beta4, n.beta5, n.beta6,
                             n.depth(), n.radius, n.diffuseness, n.lambda(), n.kind};
    MicroscopicRequest paired = plain;
    paired.pairing = static_cast<int>(state.range(1));
    paired.pairingGap = 4.8;
    double without = 0.0, with = 0.0, result = 0.0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        microscopicCorrection(calc, plain);
        const double t1 = threadSeconds();
        result = microscopicCorrection(calc, paired);
        const double t2 = threadSeconds();
        without += t1 - t0;
        with += t2 - t1;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["without_ms"] = 1.0e3 * without / iterations;
    state.counters["with_ms"] = 1.0e3 * with / iterations;
    state.counters["with_per_without"] = with / without;
    state.counters["result_MeV"] = result;
}

void pairingMethods(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "method"});
    for (int method : {1, 2}) {
        for (int kind : {0, 1}) b->Args({kind, method});
    }
    b->Unit(benchmark::kMillisecond);
}

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "octupole"});
    for (int octupole : {0, 1}) {
        for (int kind : {0, 1}) b->Args({kind, octupole});
    }
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_MicroscopicCall208Pb)->Apply(shapes);
BENCHMARK(BM_BlockSolves208Pb)->Apply(shapes);
BENCHMARK(BM_BlockMatrices208Pb)->Apply(shapes);
BENCHMARK(BM_CallToSolvesRatio208Pb)->Apply(shapes);
BENCHMARK(BM_LapackFloor208Pb)->Apply(shapes);
BENCHMARK(BM_RatiosToLapackFloor208Pb)->Apply(shapes);
BENCHMARK(BM_PairingCallRatio208Pb)->Apply(pairingMethods);

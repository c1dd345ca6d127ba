// One microscopic correction of 208Pb at a deformed shape: the neutron call
// and the proton call (with its Coulomb potential) that every energy
// evaluation makes. Release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>

#include "woods_saxon/calculation.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace {

struct Lead208 {
    double A = 208.0, Z = 82.0;
    double beta2 = 0.2, beta3 = 0.0, beta4 = 0.05, beta5 = 0.0, beta6 = 0.0;
    double radius = 1.3840356614 * std::pow(208.0, 0.33333298563957214);
    double diffuseness = 0.7842029057;
};

void microscopicCall(benchmark::State& state, int kind) {
    std::ostringstream console;
    emass::Calculation calc(console);
    const Lead208 n;
    const double depth = kind == 0 ? -42.5574 : -52.3993;
    const double lambda = 26.3162915525 * (1.0 + (kind == 0 ? 126.0 : 82.0) / 208.0);
    double result = 0.0;
    for (auto _ : state) {
        emass::microscopicCorrection(calc, n.A, n.Z, n.beta2, n.beta3, n.beta4, n.beta5, n.beta6, depth, n.radius,
                                     n.diffuseness, lambda, kind, result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["shell_MeV"] = result;
}

void BM_MicroscopicNeutrons208Pb(benchmark::State& state) { microscopicCall(state, 0); }
void BM_MicroscopicProtons208Pb(benchmark::State& state) { microscopicCall(state, 1); }
void BM_MicroscopicOctupoleNeutrons208Pb(benchmark::State& state) {
    // A reflection-asymmetric shape: 20 blocks of up to 210 states and the full mesh.
    std::ostringstream console;
    emass::Calculation calc(console);
    const Lead208 n;
    const double beta3 = 0.05, depth = -42.5574, lambda = 26.3162915525 * (1.0 + 126.0 / 208.0);
    const int kind = 0;
    double result = 0.0;
    for (auto _ : state) {
        emass::microscopicCorrection(calc, n.A, n.Z, n.beta2, beta3, n.beta4, n.beta5, n.beta6, depth, n.radius,
                                     n.diffuseness, lambda, kind, result);
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace

BENCHMARK(BM_MicroscopicNeutrons208Pb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MicroscopicProtons208Pb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MicroscopicOctupoleNeutrons208Pb)->Unit(benchmark::kMillisecond);

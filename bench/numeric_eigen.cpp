// Full symmetric eigen-solver against the eigenvalues-only entry on random
// symmetric matrices of the sizes of the spectrum blocks (50, 110) and of
// the largest block allowed (300). Each iteration copies the input matrix,
// which the solvers overwrite; the copy is the same for both.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "numeric/eigen_symmetric.hpp"

namespace {

std::vector<float> randomSymmetric(int n) {
    std::mt19937 rng(12345 + n);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> a(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; ++k)
        for (int i = k; i < n; ++i) a[i + static_cast<size_t>(k) * n] = a[k + static_cast<size_t>(i) * n] = u(rng);
    return a;
}

template <emass::EigenStatus (*Solver)(int, float*, float*, float*, int)>
void runSolver(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> input = randomSymmetric(n);
    std::vector<float> a(input.size());
    std::vector<float> e(n);
    std::vector<float> d(n);
    emass::EigenStatus status = emass::EigenStatus::Converged;
    for (auto _ : state) {
        a = input;
        status = Solver(n, a.data(), e.data(), d.data(), n);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(status == emass::EigenStatus::Converged ? "converged" : "NO CONVERGENCE");
}

void BM_eigenSymmetric(benchmark::State& state) { runSolver<emass::eigenSymmetric>(state); }
void BM_eigenvaluesSymmetric(benchmark::State& state) { runSolver<emass::eigenvaluesSymmetric>(state); }

BENCHMARK(BM_eigenSymmetric)->Arg(50)->Arg(110)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_eigenvaluesSymmetric)->Arg(50)->Arg(110)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

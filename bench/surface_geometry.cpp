// Cost of the potentials at the points of one proton spectrum: the central
// potential (surface distance) and the Coulomb potential on a 19 x 36 grid of
// (rho, z) points, for a reflection-symmetric and an asymmetric shape.
#include <benchmark/benchmark.h>

#include "geometry/surface_distance.hpp"
#include "woods_saxon/geometry_setup.hpp"
#include "woods_saxon/mesh_potentials.hpp"

namespace {

// Puts into the Calculation what the potentials are later given along with each point. The
// nucleus, well and shape come first, because setupGeometry and buildSurfaceMesh work from them.
void prepare(emass::Calculation& calc, bool asymmetric) {
    calc.nucleus = {82, 126, 208, 82.0f, 208.0f};
    calc.ws.VO = -50.0f;
    calc.ws.RO = 7.0f;
    calc.ws.AVO = 0.7f;
    calc.shape.BETA2 = 0.25f;
    calc.shape.BETA4 = 0.05f;
    // BETA3 and the symmetry flag follow the same bool, so the flag cannot contradict the shape:
    // 0.1 goes with Asymmetric, 0 with Symmetric.
    calc.shape.BETA3 = asymmetric ? 0.1f : 0.0f;
    calc.shape.reflectionSymmetry =
        asymmetric ? emass::ReflectionSymmetry::Asymmetric : emass::ReflectionSymmetry::Symmetric;
    calc.currentKind = emass::Neutron;
    float perp = 0.0f, axial = 0.0f;
    emass::setupGeometry(calc, perp, axial);
    calc.mesh.meshIntervals = 50;
    emass::buildSurfaceMesh(calc.mesh, calc.shape);
}

template <class F>
void overGrid(benchmark::State& state, F&& potential) {
    // Prepared once, before the timed loop, so the cost of the geometry and the mesh stays out of
    // the result.
    emass::Calculation calc;
    prepare(calc, state.range(0) != 0);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 1; i <= 19; ++i) {
            const float rho = 0.08f * static_cast<float>(i);
            for (int k = 1; k <= 36; ++k) {
                // rho runs from 0.08 to 1.52 and never touches the axis; z runs from -1.7 to 1.8,
                // so both sides of z = 0 are covered.
                const float z = -1.8f + 0.1f * static_cast<float>(k);
                sum += potential(calc, z, rho);
            }
        }
        // Without a use of the sum the compiler could drop the potential calls.
        benchmark::DoNotOptimize(sum);
    }
    // One iteration is 19 * 36 = 684 evaluations, so the items rate counts single potential calls.
    state.SetItemsProcessed(state.iterations() * 19 * 36);
}

void BM_CentralPotentialGrid(benchmark::State& state) {
    overGrid(state, [](emass::Calculation& calc, float z, float rho) { return emass::centralPotential(calc, z, rho); });
}
void BM_CoulombPotentialGrid(benchmark::State& state) {
    overGrid(state, [](emass::Calculation& calc, float z, float rho) { return emass::coulombPotential(calc, z, rho); });
}

}  // namespace

BENCHMARK(BM_CentralPotentialGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoulombPotentialGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

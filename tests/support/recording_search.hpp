#pragma once
// A recording shape search in place of the real one, for the tests of the
// computation of a nucleus and of the loop over the nuclei of a run, and
// settings of the set "KR" with a chosen NDIM and proton range.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "program/compute_nucleus.hpp"
#include "program/parameter_sets.hpp"
#include "program/run_settings.hpp"

namespace emass::testing {

struct SearchCall {
    double A, Z;
    emass::ShapeVector start;
    int NDIM;
    const emass::ModelParameters* params;
    const emass::EventSink* trace;
    bool hasMicroscopic;
};

// Records every search and returns energy(A, k) for the k-th search of a
// nucleus; the shape it returns is the start moved by 0.01 (k + 1) in its
// first NDIM components, and its shell correction is energy / 100.
struct RecordingSearch {
    std::vector<SearchCall> calls;
    std::function<double(double A, int k)> energy = [](double A, int k) { return -8.0 * A - k; };
    std::function<void(double A, int k)> before = [](double, int) {};

    emass::NucleusMethods methods() {
        emass::NucleusMethods m;
        m.search = [this](emass::EnergyContext& ctx, emass::ShapeVector& shape) {
            int k = 0;
            for (const SearchCall& c : calls) k += (c.A == ctx.A && c.Z == ctx.Z) ? 1 : 0;
            before(ctx.A, k);
            calls.push_back({ctx.A, ctx.Z, shape, ctx.NDIM, ctx.params, ctx.trace, bool(ctx.microscopic)});
            for (int i = 0; i < ctx.NDIM; ++i) shape[static_cast<std::size_t>(i)] += 0.01 * (k + 1);
            const double e = energy(ctx.A, k);
            // Its minimum, without the shape: the search line shows e and e / 100.
            ctx.trace->note(emass::SearchMinimum{e, e / 100.0, 0, {}});
            return emass::SearchResult{e, e / 100.0};
        };
        m.microscopic = [](emass::EventSink&) {
            return emass::MicroscopicFunction([](const emass::MicroscopicRequest&) { return 0.0; });
        };
        return m;
    }
};

inline emass::RunSettings settingsFor(int NDIM, double Zmin, double Zmax) {
    emass::RunSettings s;
    s.KEY = 0;
    s.setLabel = "KR";
    s.params = emass::krParameterSet().params;
    s.NDIM = NDIM;
    s.Zmin = Zmin;
    s.Zmax = Zmax;
    return s;
}

// For the tests of the surface scan: a shell correction that depends on the
// shape, so that every grid point has its own energy (neutrons 3 beta2 +
// beta3 + 2 beta4, protons -1), and searches that stay at their start and
// return energy -800 - k, so that the fifth start (k = 4) wins with
// Eth = -804.
inline emass::MicroscopicFunction scanShellCorrection() {
    return [](const emass::MicroscopicRequest& r) {
        return r.kind == 0 ? 3.0 * r.beta2 + r.beta3 + 2.0 * r.beta4 : -1.0;
    };
}

inline emass::NucleusMethods scanMethods() {
    emass::NucleusMethods m;
    m.search = [k = 0](emass::EnergyContext& ctx, emass::ShapeVector&) mutable {
        const double e = -800.0 - (k++ % 5);
        ctx.trace->note(emass::SearchMinimum{e, 0.5, 0, {}});
        return emass::SearchResult{e, 0.5};
    };
    m.microscopic = [](emass::EventSink&) { return scanShellCorrection(); };
    return m;
}

// A mass table of `count` records that match no nucleus a test computes:
// hydrogen isotopes, each once (a table gives every nucleus once).
inline std::string fillerTable(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::to_string(i + 2) + " 1 7.289\n";
    return s;
}

}  // namespace emass::testing

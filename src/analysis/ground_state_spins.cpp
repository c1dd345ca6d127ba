#include "analysis/ground_state_spins.hpp"

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "core/calculation_events.hpp"
#include "core/errors.hpp"
#include "woods_saxon/calculation.hpp"

namespace emass::analysis {
namespace {

RowLevels levelsOfRow(Calculation& calc, const EmassFile& file, const EmassRow& r, const ModelParameters& params,
                      const LevelSettings& settings) {
    RowLevels out;
    if (!r.computed()) return out;
    ShapeVector shape{};
    for (int i = 0; i < file.NDIM; ++i) {
        const std::optional<double>& b = r.beta[static_cast<std::size_t>(betaSlot(file.NDIM, i))];
        if (!b) return out;  // a field that could not be read
        shape[static_cast<std::size_t>(i)] = *b;
    }
    // A nearly spherical nucleus takes the order of the spherical levels: the
    // small splitting of its j shells at the row's shape would decide its
    // spin by a detail that pairing washes out.
    out.spherical = settings.atSphere || std::fabs(shape[0]) < settings.sphericalBelow;
    if (out.spherical) shape = ShapeVector{};
    const int A = static_cast<int>(r.A), Z = static_cast<int>(r.Z);
    try {
        out.levels = oddNucleonLevels(calc, params, file.NDIM, A, Z, shape, settings.rule);
    } catch (const StopError& e) {
        out.stop = e.stopText();
        return out;
    }
    out.computed = true;
    out.spin = groundStateSpin(out.levels, A, Z, out.spherical);
    return out;
}

}  // namespace

std::vector<RowLevels> rowLevels(const EmassFile& file, const ModelParameters& params, const LevelSettings& settings) {
    std::vector<RowLevels> out(file.rows.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    // Each thread its own calculation context; the rows are shared out one by
    // one and each result goes to the row's own place, so the order of the
    // threads changes nothing.
    const auto work = [&] {
        try {
            DiscardedEvents records;  // non-convergence notes: a stop says what matters
            Calculation calc(records);
            for (std::size_t i = next++; i < file.rows.size(); i = next++) {
                out[i] = levelsOfRow(calc, file, file.rows[i], params, settings);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
            next = file.rows.size();
        }
    };
    const int threads = settings.jobs < 1 ? 1 : settings.jobs;
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    return out;
}

}  // namespace emass::analysis

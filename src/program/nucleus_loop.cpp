#include "program/nucleus_loop.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "program/mass_table.hpp"
#include "program/result_records.hpp"
#include "runtime/nucleus_runner.hpp"

namespace emass {
namespace {

// Single-precision constants widened to double, exactly; the mass-number
// ranges depend on these values (Z = 25 gives Amax 93, not 94).
constexpr double k0_7 = 0.699999988079071;
constexpr double k0_006 = 0.006000000052154064;
constexpr double k2_3 = 2.299999952316284;
constexpr double k0_2 = 0.20000000298023224;
constexpr double k0_1 = 0.10000000149011612;
constexpr double k0_15 = 0.15000000596046448;
constexpr double k0_02 = 0.019999999552965164;

constexpr double kNoEnergyYet = 100.0;  // bestEnergy at the start of every nucleus

}  // namespace

MassNumberRange massNumberRange(double Z) {
    const double lower = std::trunc(((k0_7 * Z - 7.0) + (k0_006 * Z) * Z) + Z);
    const double upper = std::trunc((Z + 5.0) * k2_3 + Z);
    return {std::max(lower, std::trunc(1.5 * Z)), std::min(upper, 4.0 * Z)};
}

std::vector<std::array<double, 4>> furtherStartingShapes(int NDIM) {
    switch (NDIM) {
    case 1: return {{k0_2, 0, 0, 0}, {-k0_15, 0, 0, 0}};
    case 2: return {{k0_2, k0_1, 0, 0}, {k0_2, -k0_1, 0, 0}, {-k0_2, k0_1, 0, 0}, {-k0_2, -k0_1, 0, 0}};
    case 3: return {{k0_2, k0_1, 0, 0}, {k0_2, -k0_1, -k0_02, 0}, {-k0_2, k0_1, 0, 0}, {-k0_2, -k0_1, 0, 0}};
    case 4:
        return {{k0_2, k0_1, k0_1, 0}, {k0_2, 0, -k0_1, -k0_02}, {k0_15, 0, k0_1, 0}, {-k0_2, k0_1, -k0_1, 0}};
    default: throw std::invalid_argument("NDIM must be 1 to 4");
    }
}

std::vector<ShapeVector> startingShapes(int NDIM) {
    std::vector<ShapeVector> starts(1, ShapeVector{});  // all ten components 0
    for (const std::array<double, 4>& start : furtherStartingShapes(NDIM)) {
        // x1..xNDIM are components 0..NDIM-1; the others keep their 0.
        ShapeVector s{};
        for (int i = 0; i < NDIM; ++i) s[static_cast<std::size_t>(i)] = start[static_cast<std::size_t>(i)];
        starts.push_back(s);
    }
    return starts;
}

// Reset for every nucleus, so that a nucleus whose starts all stay at or
// above 100 MeV never shows the shape of the one before it.
NucleusResult noResultYet() { return NucleusResult{kNoEnergyYet, ShapeVector{}, 0.0, 0.0}; }

void keepIfLower(NucleusResult& best, const SearchResult& found, const ShapeVector& shape) {
    if (found.energy < best.bestEnergy) {
        best.bestEnergy = found.energy;
        best.bestShape = shape;
        best.bestEsh = found.shellCorrection;
    }
}

NucleusResult computeNucleus(const RunSettings& settings, const NucleusInput& nucleus, std::ostream& console,
                             const NucleusMethods& methods) {
    const int NDIM = settings.NDIM;
    EnergyContext ctx;
    ctx.params = &settings.params;
    ctx.NDIM = NDIM;
    ctx.A = nucleus.A;
    ctx.Z = nucleus.Z;
    ctx.console = &console;
    ctx.microscopic = methods.microscopic(console);

    NucleusResult r = noResultYet();
    for (ShapeVector startShape : startingShapes(NDIM)) {
        const SearchResult found = methods.search(ctx, startShape);
        keepIfLower(r, found, startShape);
    }

    console << nucleusSummary(NDIM, r.bestEnergy, nucleus.Eexp, r.bestEsh, r.bestShape);
    console.flush();
    r.Mth = theoreticalMassExcess(r.bestEnergy, nucleus.A, nucleus.Z);
    return r;
}

void walkNuclei(const RunSettings& settings, const MassTable& table,
                const std::function<MassNumberRange(double Z)>& askedRange,
                const std::function<void(const NucleusInput&)>& visit) {
    const bool massTableMode = settings.Zmin <= 0.0;
    const double firstZ = std::fabs(settings.Zmin);
    const long long zPasses = static_cast<long long>(std::trunc(1.0 + settings.Zmax - firstZ));
    double Z = firstZ;
    for (long long zp = 0; zp < zPasses; ++zp, Z += 1.0) {
        if (Z < 6.0) continue;
        const MassNumberRange range = settings.Zmin == settings.Zmax ? askedRange(Z) : massNumberRange(Z);
        const long long aPasses = static_cast<long long>(std::trunc(1.0 + range.Amax - range.Amin));
        double A = range.Amin;
        for (long long ap = 0; ap < aPasses; ++ap, A += 1.0) {
            const double N = A - Z;
            if (massTableMode && (Z < 8.0 || N < 8.0)) continue;

            NucleusInput nucleus{A, Z, 0.0, 0.0};
            if (const std::optional<ExperimentalMass> m = table.lookup(A, Z)) {
                nucleus.Eexp = m->Eexp;
                nucleus.Mexp = m->Mexp;
            } else if (massTableMode) {
                continue;
            }
            visit(nucleus);
        }
    }
}

void runNucleusLoop(const RunSettings& settings, RunFiles& files, io::FreeFormReader& console,
                    std::ostream& consoleOut, const NucleusMethods& methods, int jobs) {
    NucleusRunner runner(settings, files, consoleOut, methods, jobs);
    auto askRange = [&](double Z) {
        // The question follows everything the nuclei before it write.
        runner.drain();
        consoleOut << io::freeFormRecord({io::FormatValue(std::string("INPUT Amin,Amax"))});
        consoleOut.flush();
        const std::vector<double> a = console.readReals(2);
        checkWholeNumberAnswer(a[0], "Amin");
        checkWholeNumberAnswer(a[1], "Amax");
        if (a[0] <= a[1] && a[0] < Z) {
            throw ReadError("console", "Amin = " + std::to_string(static_cast<long long>(a[0])) +
                                           " is below Z = " + std::to_string(static_cast<long long>(Z)) +
                                           " (a negative neutron number)");
        }
        return MassNumberRange{a[0], a[1]};
    };
    try {
        walkNuclei(settings, *files.massTable, askRange, [&](const NucleusInput& n) { runner.add(n); });
    } catch (...) {
        // A one-thread run would have finished the nuclei before the failure
        // (or stopped in one of them) before it came; a failure of a nucleus
        // itself is thrown again by drain().
        runner.drain();
        throw;
    }
    runner.drain();
}

}  // namespace emass

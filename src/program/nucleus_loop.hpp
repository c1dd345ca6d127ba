#pragma once
// The loop over proton and mass numbers, and the equilibrium-shape search of
// one nucleus from fixed starting shapes.
#include <array>
#include <functional>
#include <ostream>
#include <vector>

#include "core/shape_vector.hpp"
#include "energy/total_energy.hpp"
#include "io/free_form.hpp"
#include "program/dialogue.hpp"
#include "program/run_settings.hpp"
#include "search/shape_search.hpp"

namespace emass {

// The mass numbers computed for a proton number when the range is not asked.
struct MassNumberRange {
    double Amin;
    double Amax;
};
MassNumberRange massNumberRange(double Z);

// The starting shapes after the all-zero start, in the order they run; each
// gives the first NDIM components (x1..xNDIM) of the start.
std::vector<std::array<double, 4>> furtherStartingShapes(int NDIM);

// How a nucleus is computed: the shape search and the microscopic correction
// given to its energy context. The program uses searchShape and
// makeMicroscopicCorrection; tests may put in cheaper ones. A search changes
// only the first NDIM components of its shape, and its result depends only
// on its start and the nucleus, so the searches of a nucleus may run side by
// side. With more than one job both functions are called from several
// threads at once, each call with its own context and console stream.
using ShapeSearchFunction = std::function<SearchResult(EnergyContext&, ShapeVector&)>;
using MicroscopicFactory = std::function<MicroscopicFunction(std::ostream&)>;
struct NucleusMethods {
    ShapeSearchFunction search;
    MicroscopicFactory microscopic;
    // Optional: called once per nucleus whose searches run side by side, it
    // gives the factory of their microscopic functions, which may share what
    // they remember (as the one function of a one-thread nucleus does). When
    // empty, every search gets a function of `microscopic`.
    std::function<MicroscopicFactory()> microscopicForNucleus{};
};

struct NucleusInput {
    double A;
    double Z;
    double Eexp;  // 0 when the nucleus is not in the mass table
    double Mexp;
};

struct NucleusResult {
    double bestEnergy;  // Eth
    ShapeVector bestShape;
    double bestEsh;
    double Mth;
};

// The starting shapes of a nucleus in the order they run: all zero, then the
// further starts of NDIM with their first NDIM components set.
std::vector<ShapeVector> startingShapes(int NDIM);

// Takes the result of one search into `best` when its energy is strictly
// lower (so of equal energies the first stays).
void keepIfLower(NucleusResult& best, const SearchResult& found, const ShapeVector& shape);

// The result before the first search: bestEnergy 100, shape and Esh zero.
NucleusResult noResultYet();

// Searches the equilibrium shape of one nucleus from every start and keeps
// the lowest energy below 100 MeV (the first of equal ones). Everything it
// writes (trace lines, search lines, the summary) goes to `console`, which is
// flushed after the summary. It uses an energy context of its own, so nuclei
// can be computed side by side.
NucleusResult computeNucleus(const RunSettings& settings, const NucleusInput& nucleus, std::ostream& console,
                             const NucleusMethods& methods);

// The nuclei of a run in loop order: the passes over Z from |Zmin| to Zmax
// (Z below 6 skipped) and over A in each pass's mass-number range, with the
// experimental values of `table`; a mass-table run (Zmin <= 0) keeps only
// the nuclei of the table with Z and N of 8 or more. When Zmin equals Zmax,
// the range of a pass is `askedRange(Z)` (the dialogue's question).
// `visit` receives every nucleus; failures of the table lookup, of
// `askedRange` and of `visit` pass on, with the nuclei before them visited.
class MassTable;
void walkNuclei(const RunSettings& settings, const MassTable& table,
                const std::function<MassNumberRange(double Z)>& askedRange,
                const std::function<void(const NucleusInput&)>& visit);

// Walks over the nuclei of the run, writing one row of EMASS.DAT per nucleus
// computed (flushed at once) and, when asked for, its surface scan. Mass
// ranges are read from `console` when Zmin equals Zmax, after everything
// before the question has been written. `jobs` threads compute (see
// NucleusRunner); what is written does not depend on it.
void runNucleusLoop(const RunSettings& settings, RunFiles& files, io::FreeFormReader& console,
                    std::ostream& consoleOut, const NucleusMethods& methods, int jobs = 1);

}  // namespace emass

/*
 * Computes one nucleus from start to finish: it searches for the lowest energy from several
 * starting shapes, keeps the best result, writes the summary and table rows, and on request scans
 * an energy surface. The searches and the scan are cut into numbered parts, which a NucleusParts
 * object runs and equips with a microscopic function. Parts leave their values in slots indexed by
 * part number, and these are merged in index order afterwards. The rows and the scan's mean use
 * the best energy, so the searches must finish first. An exception on the way is stored in the
 * outcome, and the helpers at the end turn it into text.
 */
#include "program/compute_nucleus.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/errors.hpp"
#include "program/field_overflow.hpp"
#include "program/mass_table.hpp"
#include "program/nucleus_details.hpp"
#include "program/result_records.hpp"
#include "program/surface_scan.hpp"

namespace emass {
namespace {

// The coefficients of the deformed starting shapes: single-precision values
// widened to double, exactly.
constexpr double kStartLarge = 0.20000000298023224;     // 0.2 (s)
constexpr double kStartModerate = 0.15000000596046448;  // 0.15 (s)
constexpr double kStartSecond = 0.10000000149011612;    // 0.1 (s)
constexpr double kStartSmall = 0.019999999552965164;    // 0.02 (s)


// What one search leaves behind: its result, and the shape variable it was given, as it stands
// after the call.
struct SearchOutcome {
    SearchResult result{};
    ShapeVector shape{};
};

}  // namespace

std::string nucleusName(const NucleusInput& n) {
    return "A = " + std::to_string(truncatedForPrinting(n.A)) + ", Z = " + std::to_string(truncatedForPrinting(n.Z));
}

// The nonzero starts, padded with zeros to four components. For NDIM 1 and 2 they take every sign
// combination of the components; for 3 and 4 they are a chosen few. Their order matters, because
// on equal energies the earlier start wins.
std::vector<std::array<double, 4>> furtherStartingShapes(int NDIM) {
    constexpr double L = kStartLarge, M = kStartModerate, S = kStartSecond, T = kStartSmall;
    switch (NDIM) {
    case 1: return {{L, 0, 0, 0}, {-M, 0, 0, 0}};
    case 2: return {{L, S, 0, 0}, {L, -S, 0, 0}, {-L, S, 0, 0}, {-L, -S, 0, 0}};
    case 3: return {{L, S, 0, 0}, {L, -S, -T, 0}, {-L, S, 0, 0}, {-L, -S, 0, 0}};
    case 4: return {{L, S, S, 0}, {L, 0, -S, -T}, {M, 0, S, 0}, {-L, S, -S, 0}};
    default: throw std::invalid_argument("NDIM must be 1 to 4");
    }
}

std::vector<ShapeVector> startingShapes(int NDIM) {
    std::vector<ShapeVector> starts(1, ShapeVector{});  // all ten components 0
    for (const std::array<double, 4>& start : furtherStartingShapes(NDIM)) {
        // x1..xNDIM are components 0..NDIM-1; the others keep their 0.
        ShapeVector s{};
        // NDIM is within 1 to 4 here, since furtherStartingShapes throws otherwise, so the
        // four-entry array is not overrun.
        for (int i = 0; i < NDIM; ++i) s[static_cast<std::size_t>(i)] = start[static_cast<std::size_t>(i)];
        starts.push_back(s);
    }
    return starts;
}

std::vector<ShapeVector> startingShapes(int NDIM, StartingShapeSet set) {
    std::vector<ShapeVector> starts = startingShapes(NDIM);
    if (set == StartingShapeSet::All) return starts;
    // Checked only after the full set has been returned, so NDIM 1 and 4 still work with
    // StartingShapeSet::All.
    if (NDIM != 2 && NDIM != 3) {
        throw std::invalid_argument("the starts with beta4 = -0.1 are for NDIM 2 and 3 only");
    }
    // The spherical start has s[1] equal to 0 and survives the strict comparison. For NDIM 2 the
    // five starts shrink to three: zero, (0.2, -0.1) and (-0.2, -0.1).
    std::erase_if(starts, [](const ShapeVector& s) { return s[1] > 0.0; });
    return starts;
}

// Reset for every nucleus, so that a nucleus whose starts all stay at or
// above 100 MeV never shows the shape of the one before it.
NucleusResult noResultYet() { return NucleusResult{kNoEnergyYet, ShapeVector{}, 0.0, 0.0}; }

// The comparison is strict, so a tie keeps the earlier start, and a NaN energy is never taken. Mth
// is left alone; computeNucleus fills it in once the best is known.
void keepIfLower(NucleusResult& best, const SearchResult& found, const ShapeVector& shape) {
    if (found.energy < best.bestEnergy) {
        best.bestEnergy = found.energy;
        best.bestShape = shape;
        best.bestEsh = found.shellCorrection;
        best.atBest = found.atMinimum;
    }
}

// The context keeps the addresses of params and trace, so both must outlive it.
EnergyContext energyContext(const ModelParameters& params, int NDIM, double A, double Z, EventSink& trace,
                            MicroscopicFunction microscopic, const PairingSettings& pairing) {
    EnergyContext ctx;
    ctx.pairing = pairing;
    ctx.params = &params;
    ctx.NDIM = NDIM;
    ctx.A = A;
    ctx.Z = Z;
    ctx.trace = &trace;
    ctx.microscopic = std::move(microscopic);
    return ctx;
}

NucleusTexts CollectedOutput::texts() const {
    NucleusTexts t = texts_;
    t.console = console_.str();
    return t;
}

// Runs the parts in index order on the calling thread, all writing straight to the same output, so
// their text needs no joining.
void SequentialParts::run(std::size_t count, const Part& part) {
    for (std::size_t k = 0; k < count; ++k) part(k, out_);
}

// The function is rebuilt only when the address of the factory or of the records sink differs from
// the last call.
void SequentialParts::equip(EnergyContext& ctx, const MicroscopicFactory& factory, EventSink& records) {
    // One after the other, the parts of a nucleus can share one function
    // (and what it remembers), as the parts of a nucleus computed in one
    // piece always have.
    if (!made_ || madeBy_ != &factory || madeFor_ != &records) {
        made_ = factory(records);
        madeBy_ = &factory;
        madeFor_ = &records;
    }
    ctx.microscopic = made_;
    ctx.microscopicPair = nullptr;
}

std::size_t surfaceScanChunkPoints() { return kSurfaceGridX2; }

// With quiet set, the context's trace events are discarded, while the microscopic function is
// still equipped with the real records sink.
NucleusOutcome computeNucleus(const RunSettings& settings, const NucleusInput& nucleus,
                              const NucleusMethods& methods, NucleusOutput& out, NucleusParts& parts, bool quiet) {
    NucleusOutcome outcome;
    const int NDIM = settings.NDIM;
    const double A = nucleus.A, Z = nucleus.Z;
    try {
        const MicroscopicFactory factory =
            methods.microscopicForNucleus ? methods.microscopicForNucleus() : methods.microscopic;

        // The searches, one part per start.
        const std::vector<ShapeVector> starts = startingShapes(NDIM, settings.starts);
        // Sized before the parts run, so that part k writes only to element k and the vector never
        // reallocates under them.
        std::vector<SearchOutcome> found(starts.size());
        parts.run(starts.size(), [&](std::size_t k, NucleusOutput& part) {
            EventSink& records = part.records();
            // Must be declared before ctx and live as long as the search, because ctx may hold its
            // address.
            DiscardedEvents nowhere;
            EnergyContext ctx = energyContext(settings.params, NDIM, A, Z, quiet ? nowhere : records, nullptr, settings.pairing);
            parts.equip(ctx, factory, records);
            ShapeVector shape = starts[k];
            const SearchResult r = methods.search(ctx, shape);
            found[k] = {r, shape};
        });

        NucleusResult best = noResultYet();
        // Merging in start order, not in order of completion, keeps the choice between equal
        // energies reproducible.
        for (const SearchOutcome& s : found) keepIfLower(best, s.result, s.shape);
        const Record summary = nucleusSummary(NDIM, best.bestEnergy, nucleus.Eexp, best.bestEsh, best.bestShape);
        out.console() << summary.text;
        const auto noteOverflow = [&](NucleusOutput& to, std::string_view where, const Record& record) {
            if (!record.overflowed.empty()) to.overflowNote(overflowNotes(where, record));
        };
        noteOverflow(out, "the console summary of " + nucleusName(nucleus), summary);
        // Set before the rows are written, so a failure in a later step leaves an outcome with
        // both a result and an error.
        best.Mth = theoreticalMassExcess(best.bestEnergy, A, Z);
        outcome.result = best;
        // The details row goes first, so that a run killed between the two
        // writes has no row of EMASS.DAT without its details (a resume drops
        // the extra details row).
        if (settings.details) out.detailsRow(fit::detailsRow(equilibriumDetails(settings, nucleus, best)));
        const Record row =
            resultRow(NDIM, A, Z, best.bestShape, best.bestEsh, nucleus.Eexp, best.bestEnergy, nucleus.Mexp, best.Mth);
        out.resultRow(row.text);
        noteOverflow(out, "EMASS.DAT: the row of " + nucleusName(nucleus), row);

        // The surface scan follows the row and uses its Eth; one part per
        // chunk of grid points.
        if (settings.pesScan) {
            out.surfaceText(surfaceBlockHeader(A, Z));
            const std::vector<SurfaceGridPoint>& grid = surfaceGrid();
            const std::size_t chunk = surfaceScanChunkPoints();
            // Rounds up, so a remainder gets its own shorter chunk: 10 points in chunks of 4 give
            // (10 + 3) / 4 = 3 chunks, the last cut to 2 points by the std::min below.
            const std::size_t chunks = (kSurfaceGridPoints + chunk - 1) / chunk;
            std::vector<std::vector<SurfaceValue>> values(chunks);
            parts.run(chunks, [&](std::size_t c, NucleusOutput& part) {
                EventSink& records = part.records();
                DiscardedEvents nowhere;
                EnergyContext ctx = energyContext(settings.params, NDIM, A, Z, quiet ? nowhere : records, nullptr, settings.pairing);
                parts.equip(ctx, factory, records);
                const std::size_t first = c * chunk;
                const std::size_t last = std::min(first + chunk, kSurfaceGridPoints);
                // Here k indexes the whole grid, not the chunk, so it picks the matching grid
                // point directly. Text and overflow notes go to the part's own output, not to out.
                evaluateSurfacePoints(ctx, first, last, [&](std::size_t k, const SurfaceValue& v) {
                    const Record surface = surfaceRow(grid[k], v);
                    part.surfaceText(surface.text);
                    noteOverflow(part, "PES.DAT: the surface of " + nucleusName(nucleus), surface);
                    values[c].push_back(v);
                });
            });
            std::vector<SurfaceValue> all;
            all.reserve(kSurfaceGridPoints);
            // Joining the chunks by index restores grid order, whatever order the parts ran in.
            for (const std::vector<SurfaceValue>& v : values) all.insert(all.end(), v.begin(), v.end());
            out.console() << surfaceMeanRecord(A, Z, best.bestEnergy, weightedMeanEnergy(all, best.bestEnergy));
        }
    } catch (...) {
        // Output already written stays written; the caller must look at outcome.error to learn
        // that the nucleus is incomplete.
        outcome.error = std::current_exception();
    }
    return outcome;
}

// Makes fresh SequentialParts for each call, so a microscopic function kept there is not carried
// over to the next nucleus.
NucleusOutcome computeNucleus(const RunSettings& settings, const NucleusInput& nucleus,
                              const NucleusMethods& methods, NucleusOutput& out, bool quiet) {
    SequentialParts parts(out);
    return computeNucleus(settings, nucleus, methods, out, parts, quiet);
}

// Gives text only for a StopError; no error and any other exception both yield nullopt, so the
// caller has to test the pointer to tell them apart.
std::optional<std::string> stopTextOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const StopError& e) {
        return e.stopText();
    } catch (...) {
        return std::nullopt;
    }
}

// An empty string stands for no error. Exceptions not derived from std::exception get a fixed
// text, as they carry no message to read.
std::string failureTextOf(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

}  // namespace emass

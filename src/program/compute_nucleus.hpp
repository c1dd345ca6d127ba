#pragma once
// Computing one nucleus: the shape searches from its starting shapes, the
// lowest energy they find, its console summary and its row of EMASS.DAT,
// with the details its row of the details file and, with the surface scan,
// its block of PES.DAT and the scan's mean energy.
//
// The searches of a nucleus, the chunks of its scan and the two calls of a
// microscopic pair are its parts. A NucleusParts runs them: one after the
// other in the calling thread (SequentialParts), or side by side in a pool of
// threads (runtime/ordered_executor.hpp). Either way the nucleus writes the
// same output in the same order, because every part writes into an output of
// its own that follows the output of the parts before it.
#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/calculation_events.hpp"
#include "core/shape_vector.hpp"
#include "energy/total_energy.hpp"
#include "program/console_records.hpp"
#include "program/run_settings.hpp"
#include "search/shape_search.hpp"

namespace emass {

// How a nucleus is computed: the shape search and the microscopic correction
// given to its energy contexts. The program uses searchShape and
// makeMicroscopicCorrection (standardNucleusMethods); tests may put in
// cheaper ones. A search changes only the first NDIM components of its
// shape, and its result depends only on its start and the nucleus, so the
// searches of a nucleus may run side by side. When the parts of a nucleus
// run side by side, both functions are called from several threads at once,
// each call with its own context and sink of records.
using ShapeSearchFunction = std::function<SearchResult(EnergyContext&, ShapeVector&)>;
using MicroscopicFactory = std::function<MicroscopicFunction(EventSink& records)>;
struct NucleusMethods {
    ShapeSearchFunction search;
    MicroscopicFactory microscopic;
    // Optional: called once per nucleus, it gives the factory of the
    // microscopic functions of all its parts, which may then share what
    // they remember. When empty, every part gets a function of
    // `microscopic`.
    std::function<MicroscopicFactory()> microscopicForNucleus{};
};

// searchShape with the microscopic correction of the program; the parts of
// a nucleus share what their microscopic functions remember.
NucleusMethods standardNucleusMethods();

struct NucleusInput {
    double A;
    double Z;
    double Eexp;  // 0 when the nucleus is not in the mass table
    double Mexp;
};

// "A = 16, Z = 8": the nucleus in messages.
std::string nucleusName(const NucleusInput& nucleus);

struct NucleusResult {
    double bestEnergy;  // Eth
    ShapeVector bestShape;
    double bestEsh;
    double Mth;
    EnergyEvaluation atBest{};  // the evaluation of the lowest search at its minimum
};

// The starting shapes after the all-zero start, in the order they run; each
// gives the first NDIM components (x1..xNDIM) of the start.
std::vector<std::array<double, 4>> furtherStartingShapes(int NDIM);

// The starting shapes of a nucleus in the order they run: all zero, then the
// further starts of NDIM with their first NDIM components set.
std::vector<ShapeVector> startingShapes(int NDIM);

// The starts of `set` in the order they run: all of startingShapes(NDIM),
// or those of them whose second component is 0 or negative (NDIM 2 and 3:
// the spherical start and the two with beta4 = -0.1). Throws
// std::invalid_argument for a reduced set with NDIM 1 or 4.
std::vector<ShapeVector> startingShapes(int NDIM, StartingShapeSet set);

// The energy (MeV) of a nucleus before its first search, and of one whose
// searches found none lower: its row holds this Eth and no result. Every
// reader of the rows takes it from here.
inline constexpr double kNoEnergyYet = 100.0;

// The result before the first search: bestEnergy kNoEnergyYet, shape and
// Esh zero.
NucleusResult noResultYet();

// Takes the result of one search (and its evaluation at the minimum) into
// `best` when its energy is strictly lower (so of equal energies the first
// stays).
void keepIfLower(NucleusResult& best, const SearchResult& found, const ShapeVector& shape);

// The energy context of one chain of evaluations of nucleus (A, Z): its
// evaluations and searches are noted in `trace`, its microscopic calls go to
// `microscopic`, one after the other, with the pairing correction asked for.
EnergyContext energyContext(const ModelParameters& params, int NDIM, double A, double Z, EventSink& trace,
                            MicroscopicFunction microscopic, const PairingSettings& pairing = {});

// The output of one nucleus, in the order a run in one thread writes it.
class NucleusOutput {
public:
    NucleusOutput() = default;
    // The sink of records always writes to the output it belongs to.
    NucleusOutput(const NucleusOutput&) : records_(*this) {}
    NucleusOutput& operator=(const NucleusOutput&) { return *this; }
    virtual ~NucleusOutput() = default;
    // Console text: trace and search lines, records of the microscopic part,
    // the summary, the scan's mean energy.
    virtual std::ostream& console() = 0;
    // What the calculation notes, written to console() as it comes, as
    // console records (program/console_records).
    EventSink& records() { return records_; }
    // The nucleus's row of EMASS.DAT.
    virtual void resultRow(const std::string& row) = 0;
    // The nucleus's row of the details file (only when the run writes one);
    // it comes just before the row of EMASS.DAT.
    virtual void detailsRow(const std::string& row) = 0;
    // Text of the nucleus's block of PES.DAT: its header, then grid rows.
    virtual void surfaceText(const std::string& text) = 0;
    // Notes for standard error on the fields of the records above written
    // as asterisks (program/field_overflow), just after their record.
    virtual void overflowNote(const std::string& notes) = 0;

private:
    class Records final : public EventSink {
    public:
        explicit Records(NucleusOutput& out) : out_(out) {}
        void note(const CalculationEvent& event) override { out_.console() << consoleRecord(event); }

    private:
        NucleusOutput& out_;
    };
    Records records_{*this};
};

// What one nucleus wrote, kept whole.
struct NucleusTexts {
    std::string console;
    std::string row;       // its row of EMASS.DAT (empty when it stopped before it)
    std::string pesBlock;  // its block of PES.DAT, as far as it came (empty without the scan)
    std::string details;   // its row of the details file (empty without the details)
    std::string notes;     // its notes on fields written as asterisks, for standard error
};

// An output that keeps what it is given.
class CollectedOutput : public NucleusOutput {
public:
    std::ostream& console() override { return console_; }
    void resultRow(const std::string& row) override { texts_.row += row; }
    void detailsRow(const std::string& row) override { texts_.details += row; }
    void surfaceText(const std::string& text) override { texts_.pesBlock += text; }
    void overflowNote(const std::string& notes) override { texts_.notes += notes; }
    // Everything written so far.
    NucleusTexts texts() const;

private:
    std::ostringstream console_;
    NucleusTexts texts_;
};

// Runs the parts of a nucleus and makes the microscopic functions of its
// energy contexts.
class NucleusParts {
public:
    virtual ~NucleusParts() = default;

    using Part = std::function<void(std::size_t k, NucleusOutput& out)>;
    // Runs part(k, out_k) for k = 0 .. count - 1 with an output out_k of its
    // own; what the parts write follows, in the order of k, what the nucleus
    // wrote before, and what the nucleus writes afterwards follows them.
    // When a part fails, its output stays (up to the failure), nothing of the
    // parts after it is kept, and its failure is thrown once every part has
    // ended; the parts after it may have run or been abandoned meanwhile.
    virtual void run(std::size_t count, const Part& part) = 0;

    // Gives `ctx` its microscopic calls: functions made by `factory` whose
    // records go to `records`, and, when the parts allow it, a pair
    // function that makes the two calls of a pair side by side.
    virtual void equip(EnergyContext& ctx, const MicroscopicFactory& factory, EventSink& records) = 0;
};

// Parts one after the other in the calling thread, each writing straight
// into the nucleus's output; a failure passes on at once. The contexts it
// equips for one sink of records share one microscopic function.
class SequentialParts : public NucleusParts {
public:
    explicit SequentialParts(NucleusOutput& out) : out_(out) {}
    void run(std::size_t count, const Part& part) override;
    void equip(EnergyContext& ctx, const MicroscopicFactory& factory, EventSink& records) override;

private:
    NucleusOutput& out_;
    MicroscopicFunction made_;
    const MicroscopicFactory* madeBy_ = nullptr;
    const EventSink* madeFor_ = nullptr;
};

// Grid points of the surface scan per part.
std::size_t surfaceScanChunkPoints();

// How the computation of one nucleus ended.
struct NucleusOutcome {
    // The lowest energy found and its shape, once every search has ended
    // (also when the surface scan stopped afterwards).
    std::optional<NucleusResult> result;
    // The stop (StopError) or failure that ended the nucleus early, after
    // its output up to that point; null when it is complete.
    std::exception_ptr error;
};

// Computes one nucleus with `methods`: its searches from every start, the
// lowest energy below 100 MeV (the first of equal ones), the summary, with
// settings.details its details row (equilibriumDetails), the row and, with
// settings.pesScan, the surface scan, written to `out` as they come.
// `parts` runs the searches and the scan chunks; it writes into `out`.
// `quiet` leaves out the console lines of the energy evaluations and
// of the searches; the summary, the scan's mean energy and the records of
// the microscopic part (explanations before a stop, non-convergence) stay.
// A stop or failure ends the nucleus; it is returned, not thrown.
NucleusOutcome computeNucleus(const RunSettings& settings, const NucleusInput& nucleus,
                              const NucleusMethods& methods, NucleusOutput& out, NucleusParts& parts,
                              bool quiet = false);

// The same with its parts one after the other, straight into `out`.
NucleusOutcome computeNucleus(const RunSettings& settings, const NucleusInput& nucleus,
                              const NucleusMethods& methods, NucleusOutput& out, bool quiet = false);

// The stop text of a stop (StopError), or nothing.
std::optional<std::string> stopTextOf(const std::exception_ptr& error);
// The message of a failure that is not a stop.
std::string failureTextOf(const std::exception_ptr& error);

}  // namespace emass

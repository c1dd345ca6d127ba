#include "runtime/nucleus_runner.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/mass_table.hpp"
#include "program/nucleus_details.hpp"
#include "program/result_records.hpp"
#include "program/surface_scan.hpp"
#include "runtime/task_pool.hpp"

namespace emass {
namespace {

constexpr const char* kResultFile = "EMASS.DAT";

// Thrown into work that is no longer wanted once an earlier failure has been
// written; it is never written itself.
struct AbandonedWork {};

// Grid rows of the surface scan per piece of work.
constexpr std::size_t kScanChunkPoints = kSurfaceGridX2;

// Task keys: the work of earlier nuclei first; of one nucleus the searches,
// then the scan chunks. The second call of an evaluation's pair is offered
// last of all, so idle workers take it only when nothing else is queued.
constexpr long long kSearchStage = 0;
constexpr long long kScanStage = 1;
constexpr long long kSideCallKey = 1LL << 62;

enum class Sink { Console, EmassDat, PesDat, Details };

struct Piece {
    Sink sink;
    std::string text;
};

// One piece of work's output, in the order a one-thread run writes it, and
// its failure, which follows that output.
struct Segment {
    std::vector<Piece> pieces;
    std::exception_ptr error;
    bool ready = false;  // guarded by the runner's mutex
};

struct SearchOutcome {
    SearchResult result{};
    ShapeVector shape{};
};

struct NucleusWork {
    long long index = 0;
    NucleusInput input{};
    // Guarded by the runner's mutex (the vector; each segment's content
    // belongs to its piece of work until it is ready).
    std::vector<std::unique_ptr<Segment>> segments;
    bool complete = false;     // no segment will be added; guarded by the mutex
    std::size_t written = 0;   // segments written; the writing thread only

    // The microscopic functions of the searches: they share what they
    // remember when the methods allow it.
    MicroscopicFactory microscopic;
    std::vector<SearchOutcome> searches;
    std::atomic<int> searchesLeft{0};
    std::atomic<bool> searchFailed{false};

    double Eth = 0.0;
    std::vector<std::vector<SurfaceValue>> chunks;
    std::atomic<int> chunksLeft{0};
    std::atomic<bool> chunkFailed{false};
};

}  // namespace

int defaultJobCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

struct NucleusRunner::Parallel {
    Parallel(const RunSettings& s, RunFiles& f, std::ostream& c, const NucleusMethods& m, int jobs)
        : settings(s), files(f), console(c), methods(m), window(2 * static_cast<std::size_t>(jobs)) {
        pool = std::make_unique<TaskPool>(jobs);
    }

    // One evaluation chain: an energy context with its microscopic functions
    // and the console buffer of the second call of a pair.
    struct Chain {
        EnergyContext ctx;
        MicroscopicFunction second;
        std::ostringstream secondConsole;
    };

    MicroscopicFunction abandonable(MicroscopicFunction f) {
        return [this, f = std::move(f)](const MicroscopicRequest& r) {
            if (pool->cancelled()) throw AbandonedWork{};
            return f(r);
        };
    }

    std::unique_ptr<Chain> makeChain(const NucleusInput& nucleus, const MicroscopicFactory& factory,
                                     std::ostream& out, long long index) {
        auto chain = std::make_unique<Chain>();
        EnergyContext& ctx = chain->ctx;
        ctx.params = &settings.params;
        ctx.NDIM = settings.NDIM;
        ctx.A = nucleus.A;
        ctx.Z = nucleus.Z;
        ctx.console = &out;
        ctx.microscopic = abandonable(factory(out));
        chain->second = abandonable(factory(chain->secondConsole));
        Chain* c = chain.get();
        ctx.microscopicPair = [this, c, index](const MicroscopicRequest& first, const MicroscopicRequest& second) {
            return callPair(*c, index, first, second);
        };
        return chain;
    }

    // The first call here, the second offered to an idle worker (or run here
    // after the first); the second call's console records follow the first's.
    std::array<double, 2> callPair(Chain& c, long long index, const MicroscopicRequest& first,
                                   const MicroscopicRequest& second) {
        c.secondConsole.str("");
        double secondResult = 0.0;
        std::exception_ptr secondError;
        auto side = std::make_shared<SideTask>([&] {
            try {
                secondResult = c.second(second);
            } catch (...) {
                secondError = std::current_exception();
            }
        });
        SideTask::offer(*pool, {kSideCallKey, index, 0}, side);
        double firstResult = 0.0;
        try {
            firstResult = c.ctx.microscopic(first);
        } catch (...) {
            side->withdraw();  // a one-thread run never makes the second call
            throw;
        }
        side->finish();
        *c.ctx.console << c.secondConsole.str();
        if (secondError) std::rethrow_exception(secondError);
        return {firstResult, secondResult};
    }

    void markReady(Segment& s) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            s.ready = true;
        }
        progress.notify_all();
    }

    // The last action of a nucleus's work on it: after this the writer may
    // free it.
    void markComplete(NucleusWork& n) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            n.complete = true;
        }
        progress.notify_all();
    }

    void add(const NucleusInput& nucleus) {
        if (failure) std::rethrow_exception(failure);
        auto work = std::make_unique<NucleusWork>();
        NucleusWork& n = *work;
        n.index = next++;
        n.input = nucleus;
        n.microscopic = methods.microscopicForNucleus ? methods.microscopicForNucleus() : methods.microscopic;
        const std::vector<ShapeVector> starts = startingShapes(settings.NDIM);
        n.searches.resize(starts.size());
        n.searchesLeft = static_cast<int>(starts.size());
        std::vector<Segment*> segs;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            n.segments.push_back(std::make_unique<Segment>());
            segs.push_back(n.segments.back().get());
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            unfinished.push_back(std::move(work));
        }
        for (std::size_t k = 0; k < starts.size(); ++k) {
            pool->submit({n.index, kSearchStage, static_cast<long long>(k)},
                         [this, &n, k, start = starts[k], seg = segs[k]] { runSearch(n, k, start, *seg); });
        }
        writeReady([this] { return unfinished.size() < window; });
    }

    void runSearch(NucleusWork& n, std::size_t k, ShapeVector shape, Segment& seg) {
        std::ostringstream out;
        try {
            std::unique_ptr<Chain> chain = makeChain(n.input, n.microscopic, out, n.index);
            const SearchResult found = methods.search(chain->ctx, shape);
            n.searches[k] = {found, shape};
        } catch (...) {
            seg.error = std::current_exception();
            n.searchFailed = true;
        }
        seg.pieces.push_back({Sink::Console, out.str()});
        markReady(seg);
        if (--n.searchesLeft == 0) afterSearches(n);
    }

    // The summary and the row, then the scan chunks (or the end of the nucleus).
    void afterSearches(NucleusWork& n) {
        if (n.searchFailed) {
            markComplete(n);
            return;
        }
        auto seg = std::make_unique<Segment>();
        bool scan = false;
        try {
            NucleusResult r = noResultYet();
            for (const SearchOutcome& s : n.searches) keepIfLower(r, s.result, s.shape);
            const NucleusInput& in = n.input;
            seg->pieces.push_back(
                {Sink::Console, nucleusSummary(settings.NDIM, r.bestEnergy, in.Eexp, r.bestEsh, r.bestShape)});
            r.Mth = theoreticalMassExcess(r.bestEnergy, in.A, in.Z);
            // The details row goes before the row of EMASS.DAT.
            if (files.details.is_open()) {
                seg->pieces.push_back(
                    {Sink::Details, fit::detailsRow(equilibriumDetails(settings, in, r, scanMethods()))});
            }
            seg->pieces.push_back({Sink::EmassDat, resultRow(settings.NDIM, in.A, in.Z, r.bestShape, r.bestEsh,
                                                             in.Eexp, r.bestEnergy, in.Mexp, r.Mth)});
            n.Eth = r.bestEnergy;
            if (settings.pesScan) {
                seg->pieces.push_back({Sink::PesDat, surfaceBlockHeader(in.A, in.Z)});
                scan = true;
            }
        } catch (...) {
            seg->error = std::current_exception();
            scan = false;
        }
        seg->ready = true;
        if (!scan) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                n.segments.push_back(std::move(seg));
                n.complete = true;
            }
            progress.notify_all();
            return;
        }

        const std::size_t chunkCount = (kSurfaceGridPoints + kScanChunkPoints - 1) / kScanChunkPoints;
        n.chunks.resize(chunkCount);
        n.chunksLeft = static_cast<int>(chunkCount);
        std::vector<Segment*> chunkSegs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            n.segments.push_back(std::move(seg));
            for (std::size_t c = 0; c < chunkCount; ++c) {
                n.segments.push_back(std::make_unique<Segment>());
                chunkSegs.push_back(n.segments.back().get());
            }
        }
        progress.notify_all();
        for (std::size_t c = 0; c < chunkCount; ++c) {
            pool->submit({n.index, kScanStage, static_cast<long long>(c)},
                         [this, &n, c, s = chunkSegs[c]] { runChunk(n, c, *s); });
        }
    }

    // Grid points of one chunk: per point its console output, then its row.
    void runChunk(NucleusWork& n, std::size_t c, Segment& seg) {
        const std::size_t first = c * kScanChunkPoints;
        const std::size_t last = std::min(first + kScanChunkPoints, kSurfaceGridPoints);
        const std::vector<SurfaceGridPoint>& grid = surfaceGrid();
        std::ostringstream out;
        std::size_t consoleWritten = 0;
        auto takeConsole = [&] {
            const std::string all = out.str();
            seg.pieces.push_back({Sink::Console, all.substr(consoleWritten)});
            consoleWritten = all.size();
        };
        try {
            evaluateSurfacePoints(settings, n.input.A, n.input.Z, first, last, out, scanMethods(),
                                  [&](std::size_t k, const SurfaceValue& v) {
                                      takeConsole();
                                      seg.pieces.push_back({Sink::PesDat, surfaceRow(grid[k], v)});
                                      n.chunks[c].push_back(v);
                                  });
        } catch (...) {
            seg.error = std::current_exception();
            n.chunkFailed = true;
        }
        takeConsole();
        markReady(seg);
        if (--n.chunksLeft == 0) afterScan(n);
    }

    // The methods of a scan chunk: its microscopic functions stop when the
    // run is abandoned, as those of the searches do.
    NucleusMethods scanMethods() {
        NucleusMethods m = methods;
        m.microscopic = [this](std::ostream& out) { return abandonable(methods.microscopic(out)); };
        return m;
    }

    void afterScan(NucleusWork& n) {
        if (n.chunkFailed) {
            markComplete(n);
            return;
        }
        auto seg = std::make_unique<Segment>();
        try {
            std::vector<SurfaceValue> values;
            values.reserve(kSurfaceGridPoints);
            for (const std::vector<SurfaceValue>& chunk : n.chunks) values.insert(values.end(), chunk.begin(), chunk.end());
            seg->pieces.push_back({Sink::Console, surfaceMeanRecord(n.input.A, n.input.Z, n.Eth,
                                                                    weightedMeanEnergy(values, n.Eth))});
        } catch (...) {
            seg->error = std::current_exception();
        }
        seg->ready = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            n.segments.push_back(std::move(seg));
            n.complete = true;
        }
        progress.notify_all();
    }

    void write(const Segment& s) {
        for (const Piece& p : s.pieces) {
            switch (p.sink) {
            case Sink::Console: console << p.text; break;
            case Sink::EmassDat: writeResult(files.emassDat, kResultFile, p.text); break;
            case Sink::PesDat: writeSurfaceText(files.pesDat, p.text); break;
            case Sink::Details: writeResult(files.details, files.detailsName.c_str(), p.text); break;
            }
        }
        console.flush();
    }

    // Writes ready segments in order until `enough` holds (checked with the
    // mutex held) and nothing more is ready; a failure is thrown after the
    // output that precedes it.
    template <class Enough>
    void writeReady(Enough enough) {
        if (failure) std::rethrow_exception(failure);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            while (!unfinished.empty()) {
                NucleusWork& n = *unfinished.front();
                if (n.written < n.segments.size() && n.segments[n.written]->ready) {
                    Segment& s = *n.segments[n.written++];
                    lock.unlock();
                    try {
                        write(s);
                        if (s.error) std::rethrow_exception(s.error);
                    } catch (...) {
                        // The run ends here: no later work starts, and a
                        // later call throws the same failure again.
                        failure = std::current_exception();
                        pool->cancel();
                        throw;
                    }
                    lock.lock();
                } else if (n.complete && n.written == n.segments.size()) {
                    unfinished.pop_front();
                } else {
                    break;
                }
            }
            if (enough()) return;
            progress.wait(lock);
        }
    }

    void drain() {
        writeReady([this] { return unfinished.empty(); });
    }

    const RunSettings& settings;
    RunFiles& files;
    std::ostream& console;
    const NucleusMethods methods;
    const std::size_t window;  // nuclei unfinished at most
    long long next = 0;
    std::exception_ptr failure;  // the failure thrown; the writing thread only

    std::mutex mutex;
    std::condition_variable progress;
    std::deque<std::unique_ptr<NucleusWork>> unfinished;  // in run order, guarded by the mutex
    // Last, so that it is destroyed first: its threads end before the work
    // they refer to goes away.
    std::unique_ptr<TaskPool> pool;
};

NucleusRunner::NucleusRunner(const RunSettings& settings, RunFiles& files, std::ostream& console,
                             const NucleusMethods& methods, int jobs)
    : settings_(settings), files_(files), console_(console), methods_(methods), jobs_(jobs < 1 ? 1 : jobs) {
    if (jobs_ > 1) parallel_ = std::make_unique<Parallel>(settings, files, console, methods, jobs_);
}

NucleusRunner::~NucleusRunner() = default;

void NucleusRunner::add(const NucleusInput& nucleus) {
    if (parallel_) {
        parallel_->add(nucleus);
        return;
    }
    const NucleusResult r = computeNucleus(settings_, nucleus, console_, methods_);
    if (files_.details.is_open()) {
        writeResult(files_.details, files_.detailsName.c_str(),
                    fit::detailsRow(equilibriumDetails(settings_, nucleus, r, methods_)));
    }
    writeResult(files_.emassDat, kResultFile,
                resultRow(settings_.NDIM, nucleus.A, nucleus.Z, r.bestShape, r.bestEsh, nucleus.Eexp, r.bestEnergy,
                          nucleus.Mexp, r.Mth));
    // The surface scan follows the nucleus's row and uses its Eth.
    if (settings_.pesScan) scanSurface(settings_, nucleus.A, nucleus.Z, r.bestEnergy, console_, files_.pesDat, methods_);
}

void NucleusRunner::drain() {
    if (parallel_) parallel_->drain();
}

}  // namespace emass

#include "runtime/ordered_executor.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/task_pool.hpp"

namespace emass {
namespace {

// Thrown into work that is no longer wanted; it is never written.
struct AbandonedWork {};

bool isAbandonedWork(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const AbandonedWork&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Task keys: the work of earlier nuclei first; of one nucleus its steps in
// order. The second call of a pair is offered last of all, so that idle
// workers take it only when nothing else is queued.
constexpr long long kSideCallKey = 1LL << 62;

enum class Sink { Console, Row, Details, Surface, Notes };

struct Piece {
    Sink sink;
    std::string text;
};

// One piece of work's output, in the order a one-thread run writes it, and
// its failure, which follows that output.
struct Segment {
    std::vector<Piece> pieces;
    std::exception_ptr error;
    bool ready = false;  // guarded by the executor's mutex
};

struct NucleusWork {
    std::size_t index = 0;
    NucleusInput input{};
    // Guarded by the executor's mutex (the vector; each segment's content
    // belongs to its piece of work until it is ready).
    std::vector<std::unique_ptr<Segment>> segments;
    bool complete = false;    // no segment will be added; guarded by the mutex
    std::size_t written = 0;  // segments written; the owning thread only
    bool ended = false;       // the sink has been told how it ended; the owning thread only
};

// An output into one segment. Console text is kept apart until the next
// record, so that the pieces keep the order in which they were written.
class SegmentOutput : public NucleusOutput {
public:
    explicit SegmentOutput(Segment& segment) : segment_(&segment) {}
    std::ostream& console() override { return console_; }
    void resultRow(const std::string& row) override { add(Sink::Row, row); }
    void detailsRow(const std::string& row) override { add(Sink::Details, row); }
    void surfaceText(const std::string& text) override { add(Sink::Surface, text); }
    void overflowNote(const std::string& notes) override { add(Sink::Notes, notes); }

    // Moves the console text written so far into the segment.
    void takeConsole() {
        std::string text = console_.str();
        if (text.empty()) return;
        segment_->pieces.push_back({Sink::Console, std::move(text)});
        console_.str("");
    }
    // Goes on in another segment.
    void moveTo(Segment& segment) {
        takeConsole();
        segment_ = &segment;
    }
    Segment& segment() { return *segment_; }

private:
    void add(Sink sink, const std::string& text) {
        takeConsole();
        segment_->pieces.push_back({sink, text});
    }
    Segment* segment_;
    std::ostringstream console_;
};

// The two microscopic functions of an energy context whose pairs run side
// by side, and the records of the second call, kept until the first ends.
struct PairCalls {
    MicroscopicFunction first;
    MicroscopicFunction second;
    EventList secondRecords;
    EventSink* records = nullptr;  // where the first call's records go
};

}  // namespace

int defaultJobCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

struct OrderedExecutor::State {
    State(const RunSettings& s, const NucleusMethods& m, bool q, NucleusSink& k, const ExecutorOptions& o)
        : settings(s), methods(m), quiet(q), sink(k), threads(std::max(0, o.threads)), split(o.splitNuclei),
          window(o.window > 0 ? o.window : 2 * static_cast<std::size_t>(std::max(1, o.threads))) {
        if (threads > 0) {
            workers = std::make_unique<TaskPool>(threads);
            // The thread of a nucleus whose parts run side by side mostly
            // waits for them; there is one for every nucleus in flight.
            if (split) coordinators = std::make_unique<TaskPool>(static_cast<int>(std::min<std::size_t>(window, 4096)));
        }
    }

    ~State() {
        abandonAll();
        coordinators.reset();  // their parts still need the workers
        workers.reset();
    }

    // --- abandoning and failures ---------------------------------------

    bool abandoned(std::size_t index) const { return static_cast<long long>(index) > abandonAfter.load(); }
    void abandonAll() { abandonAfter.store(-1); }
    void noteFailure(std::size_t index) {
        for (std::size_t s = stopAt.load(); index + 1 < s && !stopAt.compare_exchange_weak(s, index + 1);) {
        }
        const long long i = static_cast<long long>(index);
        for (long long a = abandonAfter.load(); i < a && !abandonAfter.compare_exchange_weak(a, i);) {
        }
    }

    // The methods of nucleus `index`: their microscopic functions stop once
    // the nucleus is no longer wanted.
    NucleusMethods abandonableMethods(std::size_t index) {
        const auto wrap = [this, index](MicroscopicFactory make) {
            return MicroscopicFactory([this, index, make = std::move(make)](EventSink& records) {
                return MicroscopicFunction([this, index, f = make(records)](const MicroscopicRequest& r) {
                    if (abandoned(index)) throw AbandonedWork{};
                    return f(r);
                });
            });
        };
        NucleusMethods m = methods;
        m.microscopic = wrap(methods.microscopic);
        if (methods.microscopicForNucleus) {
            m.microscopicForNucleus = [wrap, forNucleus = methods.microscopicForNucleus] { return wrap(forNucleus()); };
        }
        return m;
    }

    // --- the work of one nucleus, in the worker and coordinator threads --

    void markReady(Segment& s) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            s.ready = true;
        }
        progress.notify_all();
    }

    void markStarted(std::size_t index) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            latestStarted = std::max(latestStarted, static_cast<long long>(index));
        }
        progress.notify_all();
    }

    // The output of a whole nucleus computed in a thread of the executor.
    class NucleusStream : public NucleusOutput {
    public:
        NucleusStream(State& state, NucleusWork& work) : state_(state), work_(work), out_(*work.segments.front()) {}
        std::ostream& console() override { return out_.console(); }
        void resultRow(const std::string& row) override { out_.resultRow(row); }
        void detailsRow(const std::string& row) override { out_.detailsRow(row); }
        void surfaceText(const std::string& text) override { out_.surfaceText(text); }
        void overflowNote(const std::string& notes) override { out_.overflowNote(notes); }

        // Segments for `count` parts after what is written so far; the
        // nucleus goes on after them.
        std::vector<Segment*> openParts(std::size_t count) {
            out_.takeConsole();
            std::vector<Segment*> parts;
            Segment* next = nullptr;
            {
                std::lock_guard<std::mutex> lock(state_.mutex);
                out_.segment().ready = true;
                for (std::size_t k = 0; k < count; ++k) {
                    work_.segments.push_back(std::make_unique<Segment>());
                    parts.push_back(work_.segments.back().get());
                }
                work_.segments.push_back(std::make_unique<Segment>());
                next = work_.segments.back().get();
            }
            state_.progress.notify_all();
            out_.moveTo(*next);
            return parts;
        }

        // The end of the nucleus: after this the owning thread may free it.
        void close(const std::exception_ptr& error) {
            out_.takeConsole();
            out_.segment().error = error;
            {
                std::lock_guard<std::mutex> lock(state_.mutex);
                out_.segment().ready = true;
                work_.complete = true;
                --state_.computingHere;
            }
            state_.progress.notify_all();
        }

    private:
        State& state_;
        NucleusWork& work_;
        SegmentOutput out_;
    };

    // The parts of one nucleus on the workers, each into a segment of its own.
    class PoolParts : public NucleusParts {
    public:
        PoolParts(State& state, NucleusStream& out, std::size_t index) : state_(state), out_(out), index_(index) {}

        void run(std::size_t count, const Part& part) override {
            const std::vector<Segment*> segments = out_.openParts(count);
            const long long step = steps_++;
            std::latch done(static_cast<std::ptrdiff_t>(count));
            for (std::size_t k = 0; k < count; ++k) {
                state_.workers->submit(
                    {static_cast<long long>(index_), step, static_cast<long long>(k)}, [this, &part, &done, k,
                                                                                          &segment = *segments[k]] {
                        SegmentOutput o(segment);
                        try {
                            if (state_.abandoned(index_)) throw AbandonedWork{};
                            part(k, o);
                        } catch (...) {
                            segment.error = std::current_exception();
                        }
                        o.takeConsole();
                        state_.markReady(segment);
                        done.count_down();  // the last use of this run's locals
                    });
            }
            done.wait();
            for (Segment* s : segments) {
                if (s->error) std::rethrow_exception(s->error);
            }
        }

        void equip(EnergyContext& ctx, const MicroscopicFactory& factory, EventSink& records) override {
            ctx.microscopic = factory(records);
            auto pair = std::make_shared<PairCalls>();
            pair->first = ctx.microscopic;
            pair->second = factory(pair->secondRecords);
            pair->records = &records;
            ctx.microscopicPair = [&state = state_, pair, index = index_](const MicroscopicRequest& first,
                                                                          const MicroscopicRequest& second) {
                return state.callPair(*pair, index, first, second);
            };
        }

    private:
        State& state_;
        NucleusStream& out_;
        std::size_t index_;
        long long steps_ = 0;
    };

    // The first call here, the second offered to an idle worker (or run here
    // after the first); the second call's records follow the first's.
    std::array<double, 2> callPair(PairCalls& pair, std::size_t index, const MicroscopicRequest& first,
                                   const MicroscopicRequest& second) {
        pair.secondRecords.clear();
        double secondResult = 0.0;
        std::exception_ptr secondError;
        auto side = std::make_shared<SideTask>([&] {
            try {
                secondResult = pair.second(second);
            } catch (...) {
                secondError = std::current_exception();
            }
        });
        SideTask::offer(*workers, {kSideCallKey, static_cast<long long>(index), 0}, side);
        double firstResult = 0.0;
        try {
            firstResult = pair.first(first);
        } catch (...) {
            side->withdraw();  // a one-thread run never makes the second call
            throw;
        }
        side->finish();
        pair.secondRecords.passTo(*pair.records);
        if (secondError) std::rethrow_exception(secondError);
        return {firstResult, secondResult};
    }

    // Computes a nucleus in a thread of the executor: with its parts on the
    // workers (from a coordinator thread), or whole (on a worker).
    void compute(NucleusWork& n) {
        markStarted(n.index);
        NucleusStream out(*this, n);
        NucleusOutcome outcome;
        if (abandoned(n.index)) {
            outcome.error = std::make_exception_ptr(AbandonedWork{});
        } else {
            const NucleusMethods m = abandonableMethods(n.index);
            if (split) {
                PoolParts parts(*this, out, n.index);
                outcome = computeNucleus(settings, n.input, m, out, parts, quiet);
            } else {
                SequentialParts parts(out);
                outcome = computeNucleus(settings, n.input, m, out, parts, quiet);
            }
        }
        if (outcome.error && !isAbandonedWork(outcome.error)) noteFailure(n.index);
        out.close(outcome.error);
    }

    // --- writing, in the owning thread -----------------------------------

    void write(const Segment& s) {
        for (const Piece& p : s.pieces) {
            switch (p.sink) {
            case Sink::Console: sink.console() << p.text; break;
            case Sink::Row: sink.resultRow(p.text); break;
            case Sink::Details: sink.detailsRow(p.text); break;
            case Sink::Surface: sink.surfaceText(p.text); break;
            case Sink::Notes: sink.overflowNote(p.text); break;
            }
        }
    }

    // Calls the sink; when it throws, the run ends here: no later work is
    // wanted, and a later call throws the same failure again.
    template <class F>
    void toSink(F f) {
        try {
            f();
        } catch (...) {
            failure = std::current_exception();
            abandonAll();
            throw;
        }
    }

    // Writes ready segments in order until `enough` holds (checked with the
    // mutex held) and nothing more is ready, waiting for more when `wait`.
    template <class Enough>
    void writeReady(Enough enough, bool wait) {
        if (failure) std::rethrow_exception(failure);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (latestStarted > shownStarted) {
                shownStarted = latestStarted;
                lock.unlock();
                toSink([&] { sink.started(static_cast<std::size_t>(shownStarted)); });
                lock.lock();
            }
            while (!unfinished.empty()) {
                NucleusWork& n = *unfinished.front();
                if (!n.ended && n.written < n.segments.size() && n.segments[n.written]->ready) {
                    Segment& s = *n.segments[n.written++];
                    lock.unlock();
                    // After a failure that the sink let pass nothing of a later
                    // nucleus is written: neither what was abandoned nor what
                    // was complete before the failure was known.
                    if (isAbandonedWork(s.error) || n.index >= stopAt.load()) {
                        n.ended = true;
                    } else {
                        toSink([&] {
                            write(s);
                            if (s.error) {
                                n.ended = true;
                                sink.finished(n.index, s.error);
                            }
                        });
                    }
                    lock.lock();
                } else if (n.complete && (n.ended || n.written == n.segments.size())) {
                    if (!n.ended) {
                        n.ended = true;
                        lock.unlock();
                        toSink([&] { sink.finished(n.index, nullptr); });
                        lock.lock();
                    }
                    unfinished.pop_front();
                } else {
                    break;
                }
            }
            if (enough() || !wait) return;
            progress.wait(lock);
        }
    }

    void drain() {
        writeReady([this] { return unfinished.empty(); }, true);
    }

    bool add(std::size_t index, const NucleusInput& nucleus) {
        if (failure) std::rethrow_exception(failure);
        if (index >= stopAt.load()) {
            // Nothing after a failed nucleus is computed.
            writeReady([] { return true; }, false);
            return false;
        }
        if (threads == 0) {
            drain();  // what was reserved before it
            toSink([&] { sink.started(index); });
            const NucleusOutcome outcome = computeNucleus(settings, nucleus, methods, sink, quiet);
            if (outcome.error) noteFailure(index);
            toSink([&] { sink.finished(index, outcome.error); });
            return true;
        }
        auto work = std::make_unique<NucleusWork>();
        NucleusWork& n = *work;
        n.index = index;
        n.input = nucleus;
        n.segments.push_back(std::make_unique<Segment>());
        {
            std::lock_guard<std::mutex> lock(mutex);
            unfinished.push_back(std::move(work));
            ++computingHere;
        }
        TaskPool& pool = split ? *coordinators : *workers;
        pool.submit({static_cast<long long>(index), 0, 0}, [this, &n] { compute(n); });
        writeReady([this] { return unfinished.size() < window; }, true);
        return true;
    }

    const RunSettings& settings;
    const NucleusMethods methods;
    const bool quiet;
    NucleusSink& sink;
    const int threads;
    const bool split;
    const std::size_t window;

    std::mutex mutex;
    std::condition_variable progress;
    std::deque<std::unique_ptr<NucleusWork>> unfinished;  // in run order, guarded by the mutex
    std::size_t computingHere = 0;                        // guarded by the mutex
    long long latestStarted = -1;                         // guarded by the mutex
    long long shownStarted = -1;                          // the owning thread only
    std::exception_ptr failure;                           // what the sink threw; the owning thread only
    std::atomic<std::size_t> stopAt{SIZE_MAX};
    std::atomic<long long> abandonAfter{LLONG_MAX};

    // Last, so that they are destroyed first: their threads end before the
    // work they refer to goes away.
    std::unique_ptr<TaskPool> workers;
    std::unique_ptr<TaskPool> coordinators;
};

OrderedExecutor::OrderedExecutor(const RunSettings& settings, const NucleusMethods& methods, bool quiet,
                                 NucleusSink& sink, const ExecutorOptions& options)
    : state_(std::make_unique<State>(settings, methods, quiet, sink, options)) {}

OrderedExecutor::~OrderedExecutor() = default;

bool OrderedExecutor::add(std::size_t index, const NucleusInput& nucleus) { return state_->add(index, nucleus); }

void OrderedExecutor::reserve(std::size_t index) {
    State& s = *state_;
    if (s.failure) std::rethrow_exception(s.failure);
    auto work = std::make_unique<NucleusWork>();
    work->index = index;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.unfinished.push_back(std::move(work));
    s.latestStarted = std::max(s.latestStarted, static_cast<long long>(index));
}

void OrderedExecutor::deliver(std::size_t index, const NucleusTexts& texts, const std::exception_ptr& error) {
    State& s = *state_;
    auto segment = std::make_unique<Segment>();
    if (!texts.console.empty()) segment->pieces.push_back({Sink::Console, texts.console});
    if (!texts.notes.empty()) segment->pieces.push_back({Sink::Notes, texts.notes});
    if (!texts.details.empty()) segment->pieces.push_back({Sink::Details, texts.details});
    if (!texts.row.empty()) segment->pieces.push_back({Sink::Row, texts.row});
    if (!texts.pesBlock.empty()) segment->pieces.push_back({Sink::Surface, texts.pesBlock});
    segment->error = error;
    segment->ready = true;
    if (error) s.noteFailure(index);
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const std::unique_ptr<NucleusWork>& n : s.unfinished) {
        if (n->index == index && !n->complete) {
            n->segments.push_back(std::move(segment));
            n->complete = true;
            return;
        }
    }
}

std::size_t OrderedExecutor::computing() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->computingHere;
}

std::size_t OrderedExecutor::stopsAt() const { return state_->stopAt.load(); }

void OrderedExecutor::poll() {
    state_->writeReady([] { return true; }, false);
}

void OrderedExecutor::drain() { state_->drain(); }

}  // namespace emass

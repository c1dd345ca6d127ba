#include "runtime/mpi/mpi_run.hpp"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/errors.hpp"
#include "core/model_parameters.hpp"
#include "program/run_setting_fields.hpp"
#include "runtime/exit_status.hpp"
#include "runtime/ordered_executor.hpp"

namespace emass::mpi {
namespace {

// Message tags. Rank 0 sends kWork (a nucleus) or kDone; the others send
// kReady once and then kResult for every nucleus.
constexpr int kTagReady = 1;
constexpr int kTagWork = 2;
constexpr int kTagDone = 3;
constexpr int kTagResult = 4;

// Bytes of plain values and texts, in the order they are put in.
class Packer {
public:
    template <class T>
    void put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const char*>(&v);
        bytes_.insert(bytes_.end(), p, p + sizeof v);
    }
    void putText(const std::string& s) {
        put<std::uint64_t>(s.size());
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    std::vector<char>& bytes() { return bytes_; }

private:
    std::vector<char> bytes_;
};

class Unpacker {
public:
    explicit Unpacker(const std::vector<char>& bytes) : bytes_(bytes) {}
    template <class T>
    T get() {
        T v;
        need(sizeof v);
        std::memcpy(&v, bytes_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    std::string getText() {
        const auto n = static_cast<std::size_t>(get<std::uint64_t>());
        need(n);
        std::string s(bytes_.data() + pos_, n);
        pos_ += n;
        return s;
    }

private:
    void need(std::size_t n) const {
        if (bytes_.size() - pos_ < n) throw std::runtime_error("MPI message shorter than its contents");
    }
    const std::vector<char>& bytes_;
    std::size_t pos_ = 0;
};

// Every field of the settings, through the one table of them
// (kRunSettingFields, whose forEachSetting names every member of RunSettings
// in a structured binding, so that a member added to the struct stops the
// build until it is listed); the parameters through forEachParameter. Plain
// values (the enumerations, std::optional<double>) are packed as they are.
template <class Settings, class Value, class Text>
void forEachPart(Settings& s, Value value, Text text) {
    forEachSetting(s, [&](const RunSettingField&, auto& member) {
        using Member = std::remove_const_t<std::remove_reference_t<decltype(member)>>;
        if constexpr (std::is_same_v<Member, std::string>) {
            text(member);
        } else if constexpr (std::is_same_v<Member, ModelParameters>) {
            forEachParameter(member, [&](const ParameterField&, auto& v) { value(v); });
        } else {
            value(member);
        }
    });
}

void packSettings(Packer& p, const RunSettings& s) {
    forEachPart(s, [&](const auto& v) { p.put(v); }, [&](const std::string& t) { p.putText(t); });
}

RunSettings unpackSettings(Unpacker& u) {
    RunSettings s;
    forEachPart(
        s, [&](auto& v) { v = u.get<std::remove_reference_t<decltype(v)>>(); },
        [&](std::string& t) { t = u.getText(); });
    return s;
}

void packNucleus(Packer& p, std::uint64_t index, const NucleusInput& n) {
    p.put(index);
    for (double v : {n.A, n.Z, n.Eexp, n.Mexp}) p.put(v);
}

NucleusInput unpackNucleus(Unpacker& u) {
    NucleusInput n{};
    n.A = u.get<double>();
    n.Z = u.get<double>();
    n.Eexp = u.get<double>();
    n.Mexp = u.get<double>();
    return n;
}

// A nucleus's output and how it ended: the stop text of a stop, the message
// of another failure.
void packOutcome(Packer& p, std::uint64_t index, const NucleusTexts& texts, const std::exception_ptr& error) {
    const std::optional<std::string> stopText = stopTextOf(error);
    const bool failed = error && !stopText;
    p.put(index);
    p.putText(texts.console);
    p.putText(texts.row);
    p.putText(texts.details);
    p.putText(texts.pesBlock);
    p.putText(texts.notes);
    p.put<std::uint8_t>(stopText ? 1 : 0);
    p.putText(stopText.value_or(""));
    p.put<std::uint8_t>(failed ? 1 : 0);
    p.putText(failed ? failureTextOf(error) : "");
}

struct ReceivedOutcome {
    std::uint64_t index;
    NucleusTexts texts;
    std::exception_ptr error;
};

ReceivedOutcome unpackOutcome(Unpacker& u) {
    ReceivedOutcome o;
    o.index = u.get<std::uint64_t>();
    o.texts.console = u.getText();
    o.texts.row = u.getText();
    o.texts.details = u.getText();
    o.texts.pesBlock = u.getText();
    o.texts.notes = u.getText();
    const bool stopped = u.get<std::uint8_t>() != 0;
    const std::string stopText = u.getText();
    const bool failed = u.get<std::uint8_t>() != 0;
    const std::string failure = u.getText();
    if (stopped) o.error = std::make_exception_ptr(StopError(stopText));
    else if (failed) o.error = std::make_exception_ptr(std::runtime_error(failure));
    return o;
}

void sendBytes(MPI_Comm comm, int dest, int tag, std::vector<char>& bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw std::runtime_error("MPI message too long");
    MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_CHAR, dest, tag, comm);
}

std::vector<char> receiveBytes(MPI_Comm comm, const MPI_Status& probed) {
    int count = 0;
    MPI_Get_count(&probed, MPI_CHAR, &count);
    std::vector<char> bytes(static_cast<std::size_t>(count));
    MPI_Recv(bytes.data(), count, MPI_CHAR, probed.MPI_SOURCE, probed.MPI_TAG, comm, MPI_STATUS_IGNORE);
    return bytes;
}

// Waits for a message without keeping a core busy: a rank that waits for
// work must leave the cores to the ranks that compute.
MPI_Status waitForMessage(MPI_Comm comm, int source) {
    MPI_Status status;
    for (;;) {
        int flag = 0;
        MPI_Iprobe(source, MPI_ANY_TAG, comm, &flag, &status);
        if (flag) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A broadcast from rank 0 whose waiting ranks sleep rather than spin.
void broadcastBytes(MPI_Comm comm, int rank, std::vector<char>& bytes) {
    MPI_Request request;
    std::uint64_t size = bytes.size();
    MPI_Ibcast(&size, 1, MPI_UINT64_T, 0, comm, &request);
    for (int done = 0; !done;) {
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (rank != 0) bytes.resize(static_cast<std::size_t>(size));
    if (size == 0) return;
    MPI_Ibcast(bytes.data(), static_cast<int>(size), MPI_CHAR, 0, comm, &request);
    for (int done = 0; !done;) {
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A rank other than 0: what it computes goes back to rank 0, whole.
class ToRankZero : public NucleusSink {
public:
    explicit ToRankZero(MPI_Comm comm) : comm_(comm) {}
    std::ostream& console() override { return current_.console(); }
    void resultRow(const std::string& row) override { current_.resultRow(row); }
    void detailsRow(const std::string& row) override { current_.detailsRow(row); }
    void surfaceText(const std::string& text) override { current_.surfaceText(text); }
    void overflowNote(const std::string& notes) override { current_.overflowNote(notes); }
    void finished(std::size_t index, const std::exception_ptr& error) override {
        Packer result;
        packOutcome(result, index, current_.texts(), error);
        current_ = CollectedOutput();
        sendBytes(comm_, 0, kTagResult, result.bytes());
    }

private:
    MPI_Comm comm_;
    CollectedOutput current_;
};

// A rank other than 0: computes the nuclei it is sent until it is told it
// is done.
void serveNuclei(MPI_Comm comm, const RunSettings& settings, const NucleusMethods& methods, bool quiet) {
    ToRankZero sink(comm);
    OrderedExecutor executor(settings, methods, quiet, sink, ExecutorOptions{0, false, 0});
    Packer ready;
    sendBytes(comm, 0, kTagReady, ready.bytes());
    for (;;) {
        const MPI_Status status = waitForMessage(comm, 0);
        const std::vector<char> message = receiveBytes(comm, status);
        if (status.MPI_TAG == kTagDone) return;
        Unpacker u(message);
        const auto index = static_cast<std::size_t>(u.get<std::uint64_t>());
        if (!executor.add(index, unpackNucleus(u))) {
            // Rank 0 hands out nothing after a nucleus it knows has failed.
            throw std::logic_error("MPI run: a nucleus after a failed one was handed out");
        }
    }
}

// Rank 0: hands out the nuclei, computes some itself in a thread of its own,
// and writes every outcome in loop order.
void coordinate(MPI_Comm comm, int size, const BatchRun& run, BatchOutput& output, const NucleusMethods& methods,
                bool rootComputes) {
    const std::vector<NucleusInput>& nuclei = run.plan.nuclei;
    // The other ranks' nuclei are reserved and delivered; rank 0's own are
    // computed by one worker thread of the executor. Nothing waits for a
    // window: the main thread must keep answering the other ranks.
    OrderedExecutor executor(run.settings, methods, run.quiet, output,
                             ExecutorOptions{rootComputes ? 1 : 0, false, SIZE_MAX});
    std::size_t next = output.firstToCompute();  // next nucleus to hand out
    std::exception_ptr failure;
    const auto anyLeft = [&] { return !failure && next < nuclei.size() && next < executor.stopsAt(); };
    const auto handOut = [&]() -> std::optional<std::size_t> {
        if (!anyLeft()) return std::nullopt;
        return next++;
    };

    int workersDone = 0;  // ranks told they are done
    const auto giveWork = [&](int rank) {
        const std::optional<std::size_t> i = handOut();
        Packer p;
        if (!i) {
            sendBytes(comm, rank, kTagDone, p.bytes());
            ++workersDone;
            return;
        }
        executor.reserve(*i);
        packNucleus(p, *i, nuclei[*i]);
        sendBytes(comm, rank, kTagWork, p.bytes());
    };
    // A stop (or a failed write): no more nuclei are handed out; the ranks
    // still computing finish their nucleus.
    const auto onExecutor = [&](const auto& f) {
        if (failure) return;
        try {
            f();
        } catch (...) {
            failure = std::current_exception();
        }
    };

    for (;;) {
        bool busy = false;
        int flag = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, comm, &flag, &status);
        if (flag) {
            busy = true;
            const std::vector<char> message = receiveBytes(comm, status);
            if (status.MPI_TAG == kTagResult) {
                Unpacker u(message);
                const ReceivedOutcome o = unpackOutcome(u);
                onExecutor([&] { executor.deliver(static_cast<std::size_t>(o.index), o.texts, o.error); });
            }
            giveWork(status.MPI_SOURCE);
        }
        const bool localFree = rootComputes && executor.computing() == 0;
        if (localFree) {
            if (const std::optional<std::size_t> i = handOut()) {
                busy = true;
                onExecutor([&] { executor.add(*i, nuclei[*i]); });
            }
        }
        onExecutor([&] { executor.poll(); });
        const bool localDone = !rootComputes || (executor.computing() == 0 && !anyLeft());
        if (workersDone == size - 1 && localDone) break;
        if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    onExecutor([&] { executor.drain(); });  // what the last of the ranks handed in
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

MpiSession::MpiSession(int& argc, char**& argv) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    threadsSupported_ = provided >= MPI_THREAD_FUNNELED;
}

MpiSession::~MpiSession() { MPI_Finalize(); }

int runBatchOnRanks(MPI_Comm comm, const std::function<BatchRun()>& prepare, bool quiet, std::ostream& console,
                    std::ostream& errors, const NucleusMethods& methods, const RunEnvironment& env,
                    const RankOptions& rankOptions) {
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);

    if (rank != 0) {
        // The settings come from rank 0, which reads the inputs; an empty
        // message means that the run ended before its first nucleus.
        std::vector<char> message;
        broadcastBytes(comm, rank, message);
        if (message.empty()) return 0;
        Unpacker u(message);
        const RunSettings settings = unpackSettings(u);
        try {
            serveNuclei(comm, settings, methods, quiet);
        } catch (const std::exception&) {
            // Nothing of this rank can be reported in order any more.
            MPI_Abort(comm, kExitInternal);
        }
        return 0;
    }

    bool broadcast = false;
    const int status = runWithExitStatus(
        [&] {
            // The run of one process, its nuclei computed over the ranks: the
            // settings go to the other ranks once its output is open (an
            // empty message when the run ends before that).
            const BatchRun run = prepare();
            const OutputFolderLock locked(run.outputDir, run.details, runInputs(run));
            runNuclei(run, locked, console, errors, env, [&](BatchOutput& output) {
                Packer p;
                packSettings(p, run.settings);
                broadcastBytes(comm, rank, p.bytes());
                broadcast = true;
                coordinate(comm, size, run, output, methods, rankOptions.rootComputes);
            });
        },
        console, errors);
    if (!broadcast) {
        std::vector<char> none;
        broadcastBytes(comm, rank, none);
    }
    return status;
}

}  // namespace emass::mpi

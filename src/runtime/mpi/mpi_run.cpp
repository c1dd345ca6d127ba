#include "runtime/mpi/mpi_run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "cli/run_options.hpp"
#include "core/errors.hpp"
#include "runtime/dialogue_run.hpp"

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

void packSettings(Packer& p, const RunSettings& s) {
    p.put<std::int64_t>(s.KEY);
    p.putText(s.setLabel);
    const ModelParameters& m = s.params;
    for (double v : {m.av, m.as, m.ac, m.csym, m.kappa, m.apair, m.g1, m.g2, m.c1, m.V0, m.R0, m.A0, m.Xlam0,
                     m.ZCOUL}) {
        p.put(v);
    }
    p.put<std::int32_t>(m.IMIRR);
    p.put<std::int32_t>(s.NDIM);
    p.put<std::uint8_t>(s.pesScan ? 1 : 0);
    p.put(s.Zmin);
    p.put(s.Zmax);
}

RunSettings unpackSettings(Unpacker& u) {
    RunSettings s;
    s.KEY = u.get<std::int64_t>();
    s.setLabel = u.getText();
    ModelParameters& m = s.params;
    for (double* v : {&m.av, &m.as, &m.ac, &m.csym, &m.kappa, &m.apair, &m.g1, &m.g2, &m.c1, &m.V0, &m.R0, &m.A0,
                      &m.Xlam0, &m.ZCOUL}) {
        *v = u.get<double>();
    }
    m.IMIRR = u.get<std::int32_t>();
    s.NDIM = u.get<std::int32_t>();
    s.pesScan = u.get<std::uint8_t>() != 0;
    s.Zmin = u.get<double>();
    s.Zmax = u.get<double>();
    return s;
}

void packOutcome(Packer& p, std::uint64_t index, const NucleusOutcome& o) {
    p.put(index);
    p.putText(o.console);
    p.putText(o.records.row);
    p.putText(o.records.pesBlock);
    p.putText(o.records.details);
    p.put<std::uint8_t>(o.stopText ? 1 : 0);
    p.putText(o.stopText.value_or(""));
    p.put<std::uint8_t>(o.failure ? 1 : 0);
    p.putText(o.failure.value_or(""));
}

std::pair<std::uint64_t, NucleusOutcome> unpackOutcome(Unpacker& u) {
    const auto index = u.get<std::uint64_t>();
    NucleusOutcome o;
    o.console = u.getText();
    o.records.row = u.getText();
    o.records.pesBlock = u.getText();
    o.records.details = u.getText();
    const bool stopped = u.get<std::uint8_t>() != 0;
    std::string stopText = u.getText();
    if (stopped) o.stopText = std::move(stopText);
    const bool failed = u.get<std::uint8_t>() != 0;
    std::string failure = u.getText();
    if (failed) o.failure = std::move(failure);
    return {index, std::move(o)};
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

// A rank other than 0: computes the nuclei it is sent until it is told it
// is done.
void serveNuclei(MPI_Comm comm, const RunSettings& settings, const NucleusMethods& methods, bool quiet,
                 bool details) {
    Packer ready;
    sendBytes(comm, 0, kTagReady, ready.bytes());
    for (;;) {
        const MPI_Status status = waitForMessage(comm, 0);
        const std::vector<char> message = receiveBytes(comm, status);
        if (status.MPI_TAG == kTagDone) return;
        Unpacker u(message);
        const auto index = u.get<std::uint64_t>();
        NucleusInput n{};
        n.A = u.get<double>();
        n.Z = u.get<double>();
        n.Eexp = u.get<double>();
        n.Mexp = u.get<double>();
        Packer result;
        packOutcome(result, index, computeNucleusOutcome(settings, n, methods, quiet, details));
        sendBytes(comm, 0, kTagResult, result.bytes());
    }
}

// Rank 0: hands out the nuclei, computes some itself in a thread of its own,
// and writes every outcome in loop order.
void coordinate(MPI_Comm comm, int size, const BatchRun& run, OrderedOutput& output,
                const NucleusMethods& methods, bool rootComputes) {
    const std::vector<NucleusInput>& nuclei = run.plan.nuclei;
    std::mutex mutex;
    std::size_t next = output.firstToCompute();  // next nucleus to hand out
    std::size_t limit = nuclei.size();           // none at or after this one is handed out
    std::map<std::size_t, NucleusOutcome> outcomes;  // arrived, not yet written
    std::atomic<bool> localDone{!rootComputes};
    std::exception_ptr localError;

    const auto handOut = [&]() -> std::optional<std::size_t> {
        std::lock_guard<std::mutex> lock(mutex);
        if (next >= limit) return std::nullopt;
        return next++;
    };

    std::thread local;
    if (rootComputes) {
        local = std::thread([&] {
            try {
                while (const std::optional<std::size_t> i = handOut()) {
                    NucleusOutcome o = computeNucleusOutcome(run.settings, nuclei[*i], methods, run.options.quiet,
                                                             run.options.details.has_value());
                    std::lock_guard<std::mutex> lock(mutex);
                    if (o.stopText || o.failure) limit = std::min(limit, *i + 1);
                    outcomes.emplace(*i, std::move(o));
                }
            } catch (...) {
                // computeNucleusOutcome keeps its own failures; this is what
                // it cannot (memory running out): the nucleus is lost.
                std::lock_guard<std::mutex> lock(mutex);
                localError = std::current_exception();
                limit = 0;
            }
            localDone = true;
        });
    }

    int workersDone = 0;  // ranks told they are done
    std::size_t written = output.firstToCompute();
    std::size_t lastStarted = written;
    std::exception_ptr failure;
    const auto giveWork = [&](int rank) {
        const std::optional<std::size_t> i = failure ? std::nullopt : handOut();
        Packer p;
        if (!i) {
            sendBytes(comm, rank, kTagDone, p.bytes());
            ++workersDone;
            return;
        }
        const NucleusInput& n = nuclei[*i];
        p.put<std::uint64_t>(*i);
        for (double v : {n.A, n.Z, n.Eexp, n.Mexp}) p.put(v);
        sendBytes(comm, rank, kTagWork, p.bytes());
    };

    // Writes what can be written, in loop order; true when it wrote.
    const auto writeReady = [&]() {
        bool wrote = false;
        for (;;) {
            std::optional<NucleusOutcome> o;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (localError && !failure) failure = localError;
                if (next > lastStarted) {
                    lastStarted = next;
                    if (!failure) output.started(next - 1);
                }
                const auto it = outcomes.find(written);
                if (it != outcomes.end()) {
                    o = std::move(it->second);
                    outcomes.erase(it);
                }
            }
            if (!o) return wrote;
            wrote = true;
            if (!failure) {
                try {
                    output.deliver(written, *o);
                } catch (...) {
                    // A stop (or a failed write): no more nuclei are handed
                    // out; the ranks still computing finish their nucleus.
                    failure = std::current_exception();
                    std::lock_guard<std::mutex> lock(mutex);
                    limit = 0;
                }
            }
            ++written;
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
                auto [index, o] = unpackOutcome(u);
                std::lock_guard<std::mutex> lock(mutex);
                if (o.stopText || o.failure) limit = std::min(limit, static_cast<std::size_t>(index) + 1);
                outcomes.emplace(static_cast<std::size_t>(index), std::move(o));
            }
            giveWork(status.MPI_SOURCE);
        }

        busy = writeReady() || busy;
        if (workersDone == size - 1 && localDone) break;
        if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (local.joinable()) local.join();
    writeReady();  // what the last of the ranks handed in
    if (failure) std::rethrow_exception(failure);
    if (written != nuclei.size()) throw std::logic_error("MPI run: a nucleus was never computed");
    output.finish();
}

}  // namespace

int runOnRanks(MPI_Comm comm, const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
               const NucleusMethods& methods, const RunEnvironment& env, const RankOptions& rankOptions) {
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);

    // One process (started without mpirun): the run of a build without MPI.
    if (size == 1) return runRunCommand(args, console, errors, methods, env);

    // Every rank reads the same command line; only rank 0 speaks.
    RunOptions options;
    try {
        options = parseRunOptions(args);
        if (options.jobs > 1) {
            throw RunUsageError("--jobs is for a run in one process; under mpirun start one rank per core instead");
        }
    } catch (const RunUsageError& e) {
        if (rank == 0) {
            errors << "emass run: " << e.what() << "\n"
                   << "usage: emass run --set KR|KR*|USER --z ZMIN:ZMAX [options]  (emass run --help)\n";
        }
        return kExitUsage;
    }
    if (options.help) {
        if (rank == 0) return runRunCommand(args, console, errors, methods, env);
        return 0;
    }

    if (rank != 0) {
        // The settings come from rank 0, which reads the inputs; an empty
        // message means that the run ended before its first nucleus.
        std::vector<char> message;
        broadcastBytes(comm, rank, message);
        if (message.empty()) return 0;
        Unpacker u(message);
        const RunSettings settings = unpackSettings(u);
        try {
            serveNuclei(comm, settings, methods, options.quiet, options.details.has_value());
        } catch (const std::exception&) {
            // Nothing of this rank can be reported in order any more.
            MPI_Abort(comm, kExitInternal);
        }
        return 0;
    }

    bool broadcast = false;
    const int status = runWithExitStatus(
        [&] {
            std::optional<BatchRun> run;
            std::optional<OrderedOutput> output;
            try {
                run.emplace(prepareBatchRun(options));
                output.emplace(*run, console, errors, env);
            } catch (...) {
                std::vector<char> none;
                broadcastBytes(comm, rank, none);
                broadcast = true;
                throw;
            }
            Packer p;
            packSettings(p, run->settings);
            broadcastBytes(comm, rank, p.bytes());
            broadcast = true;
            coordinate(comm, size, *run, *output, methods, rankOptions.rootComputes);
        },
        console, errors);
    if (!broadcast) {
        std::vector<char> none;
        broadcastBytes(comm, rank, none);
    }
    return status;
}

int runRunCommandMpi(int argc, char** argv, std::ostream& console, std::ostream& errors,
                     const NucleusMethods& methods, const RunEnvironment& env) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    RunEnvironment rankEnv = env;
    if (rank != 0) rankEnv.errorsIsTerminal = false;
    int status = kExitInternal;
    if (provided < MPI_THREAD_FUNNELED) {
        if (rank == 0) errors << "emass run: the MPI library does not support a computing thread in rank 0\n";
    } else {
        status = runOnRanks(MPI_COMM_WORLD, std::vector<std::string>(argv + 2, argv + argc), console, errors,
                            methods, rankEnv);
    }
    console.flush();
    errors.flush();
    MPI_Finalize();
    return status;
}

}  // namespace emass::mpi

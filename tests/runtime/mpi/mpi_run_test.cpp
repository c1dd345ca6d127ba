// The MPI runner on the ranks of this test (run under `mpirun -np 3`), with
// a cheap energy: the files (the details file too) and console of a run in
// one process, the nuclei spread over every rank, a stop in a computing rank,
// a resume, and a usage error. Every rank runs every test (the runs are collective); rank 0 checks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/mpi/run_command_mpi.hpp"
#include "core/errors.hpp"
#include "runtime/run_lock.hpp"
#include "support/run_support.hpp"

namespace {

using emass::testing::cheapMethods;
using emass::testing::CommandOutcome;
using emass::testing::RunFolder;
using emass::testing::runArgs;
using emass::testing::runCommand;

int rankOf() {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}
int ranks() {
    int size = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return size;
}

CommandOutcome runOnRanks(const std::vector<std::string>& args, const emass::NucleusMethods& methods,
                          emass::mpi::RankOptions options = {}) {
    std::ostringstream console, errors;
    const int status = emass::mpi::runRunCommandOnRanks(MPI_COMM_WORLD, args, console, errors, methods, {}, options);
    return {status, console.str(), errors.str()};
}

// Cheap methods that count, in this rank, the nuclei they compute (first
// searches), take a little time per search so that every rank gets work, and
// can stop or fail at one mass number.
struct Methods {
    std::atomic<int> nuclei{0};
    double stopAt = -1, killAt = -1;

    emass::NucleusMethods get() {
        emass::NucleusMethods m = cheapMethods();
        m.search = [this](emass::EnergyContext& ctx, emass::ShapeVector& shape) {
            if (shape == emass::ShapeVector{}) ++nuclei;
            if (ctx.A == stopAt) {
                ctx.trace->note(emass::BisectionOutOfRange{});  // the explanation before the stop
                throw emass::StopError("NDMAX");
            }
            if (ctx.A == killAt) throw std::runtime_error("killed");
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            return emass::searchShape(ctx, shape);
        };
        return m;
    }
};

std::vector<int> gatherCounts(int count) {
    std::vector<int> all(static_cast<std::size_t>(ranks()));
    MPI_Gather(&count, 1, MPI_INT, all.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    return all;
}

TEST(MpiRun, FilesAndConsoleOfOneProcessWithEveryRankComputing) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool rootComputes;
        bool details = false;
    } cases[] = {
        {"KR, seven nuclei", {"--set", "KR", "--z", "8:8", "--a", "16:22"}, true},
        {"KR*, mass-table mode", {"--set", "KR*", "--z", "-8:9"}, true},
        {"KR*, mass-table mode, with the details", {"--set", "KR*", "--z", "-8:9"}, true, true},
        {"KR with the surface scan, quiet", {"--set", "KR", "--pes", "--quiet", "--z", "8:8", "--a", "16:18"}, true},
        {"rank 0 only writes", {"--set", "KR", "--z", "8:8", "--a", "16:21"}, false},
    };
    for (const auto& c : cases) {
        RunFolder spread, one;
        const auto argsIn = [&c](const RunFolder& folder) {
            std::vector<std::string> args = runArgs(folder, c.options);
            if (c.details) args.insert(args.end(), {"--details", (folder / "details.txt").string()});
            return args;
        };
        Methods m;
        const CommandOutcome r = runOnRanks(argsIn(spread), m.get(), {c.rootComputes});
        const std::vector<int> counts = gatherCounts(m.nuclei);
        if (rankOf() != 0) {
            EXPECT_EQ(r.console + r.errors, "");
            continue;
        }
        Methods serial;
        const CommandOutcome s = runCommand(argsIn(one), serial.get());
        EXPECT_EQ(r.status, 0) << c.name << r.errors;
        EXPECT_EQ(s.status, 0) << c.name;
        EXPECT_EQ(r.console, s.console) << c.name;
        EXPECT_EQ(r.errors, "") << c.name;
        EXPECT_EQ(spread.read("EMASS.DAT"), one.read("EMASS.DAT")) << c.name;
        EXPECT_EQ(spread.read("PES.DAT"), one.read("PES.DAT")) << c.name;
        EXPECT_EQ(spread.exists("details.txt"), c.details) << c.name;
        if (c.details) {
            EXPECT_EQ(spread.read("details.txt"), one.read("details.txt")) << c.name;
            EXPECT_GT(emass::testing::linesOf(spread.read("details.txt")).size(), 20u) << c.name;
        }
        int total = 0;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            total += counts[k];
            if (k == 0 && !c.rootComputes) {
                EXPECT_EQ(counts[k], 0) << c.name;
            } else {
                EXPECT_GT(counts[k], 0) << c.name << ": rank " << k << " computed nothing";
            }
        }
        EXPECT_EQ(total, serial.nuclei.load()) << c.name;  // every nucleus once
    }
}

// A stop in a rank that computes (rank 0 only hands out and writes): the
// rows before the stopped nucleus, its console text and the stop text, as
// in one process, and a non-zero status.
TEST(MpiRun, StopInARankEndsTheRunAfterTheRowsBeforeIt) {
    const std::vector<std::string> options = {"--set", "KR", "--z", "8:8", "--a", "16:22"};
    RunFolder spread, one;
    Methods m;
    m.stopAt = 19;
    const CommandOutcome r = runOnRanks(runArgs(spread, options), m.get(), {false});
    if (rankOf() != 0) return;
    Methods serial;
    serial.stopAt = 19;
    const CommandOutcome s = runCommand(runArgs(one, options), serial.get());
    EXPECT_EQ(r.status, emass::kExitStop);
    EXPECT_EQ(s.status, emass::kExitStop);
    EXPECT_EQ(r.console, s.console);
    EXPECT_EQ(r.errors, s.errors);
    EXPECT_NE(r.errors.find("A = 19, Z = 8 stopped with NDMAX"), std::string::npos) << r.errors;
    EXPECT_EQ(spread.read("EMASS.DAT"), one.read("EMASS.DAT"));
    EXPECT_EQ(emass::testing::linesOf(spread.read("EMASS.DAT")).size(), 10u + 3u);
}

// A run stopped after its third row, resumed on the ranks, its details
// file with it.
TEST(MpiRun, ResumesAStoppedRun) {
    const std::vector<std::string> options = {"--set", "KR*", "--z", "8:8", "--a", "16:22"};
    RunFolder stopped, whole;
    const auto argsIn = [&options](const RunFolder& folder) {
        std::vector<std::string> args = runArgs(folder, options);
        args.insert(args.end(), {"--details", (folder / "details.txt").string()});
        return args;
    };
    if (rankOf() == 0) {
        Methods killing;
        killing.killAt = 19;
        EXPECT_EQ(runCommand(argsIn(stopped), killing.get()).status, emass::kExitInternal);
        EXPECT_EQ(runCommand(argsIn(whole), cheapMethods()).status, 0);
    }
    std::vector<std::string> args = argsIn(stopped);
    args.push_back("--resume");
    Methods m;
    const CommandOutcome r = runOnRanks(args, m.get());
    const std::vector<int> counts = gatherCounts(m.nuclei);
    if (rankOf() != 0) return;
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "emass run: resuming: 3 of 7 nuclei kept from EMASS.DAT\n");
    EXPECT_EQ(stopped.read("EMASS.DAT"), whole.read("EMASS.DAT"));
    EXPECT_EQ(stopped.read("details.txt"), whole.read("details.txt"));
    int total = 0;
    for (int c : counts) total += c;
    EXPECT_EQ(total, 4);
}

// Rank 0 writes, so rank 0 takes the lock of the output folder: a run there
// while another holds it is refused, files untouched, and every rank ends.
TEST(MpiRun, ASecondRunInTheFolderIsRefused) {
    RunFolder folder;
    std::optional<emass::RunLock> otherRun;
    if (rankOf() == 0) {
        otherRun.emplace(folder.path());
        folder.write("EMASS.DAT", "the rows of the other run\n");
    }
    for (const bool resume : {false, true}) {
        std::vector<std::string> args = runArgs(folder, {"--set", "KR", "--z", "8:8", "--a", "16:17"});
        if (resume) args.push_back("--resume");
        const CommandOutcome r = runOnRanks(args, cheapMethods());
        EXPECT_EQ(r.status, rankOf() == 0 ? emass::kExitLocked : 0);
        if (rankOf() != 0) continue;
        EXPECT_NE(r.errors.find("another run is writing in " + folder.path().string()), std::string::npos)
            << r.errors;
        EXPECT_EQ(folder.read("EMASS.DAT"), "the rows of the other run\n");
        EXPECT_FALSE(folder.exists("EMASS.SETTINGS"));
        EXPECT_EQ(r.console, "");
    }
}

TEST(MpiRun, UsageErrorOnEveryRank) {
    RunFolder folder;
    const CommandOutcome r = runOnRanks(runArgs(folder, {"--set", "KR", "--z", "8:8"}), cheapMethods());
    EXPECT_EQ(r.status, emass::kExitUsage);
    if (rankOf() == 0) {
        EXPECT_NE(r.errors.find("--A AMIN:AMAX is needed"), std::string::npos);
    }
    const CommandOutcome jobs =
        runOnRanks(runArgs(folder, {"--set", "KR", "--z", "8:8", "--a", "16:16", "--jobs", "2"}), cheapMethods());
    EXPECT_EQ(jobs.status, emass::kExitUsage);
    if (rankOf() == 0) {
        EXPECT_NE(jobs.errors.find("one rank per core"), std::string::npos);
    }
    EXPECT_FALSE(folder.exists("EMASS.DAT"));
    // An input that cannot be read (rank 0 reads them): the run ends on every rank.
    const CommandOutcome missing = runOnRanks(
        {"--set", "KR", "--z", "8:9", "--mass-table", (folder / "none.dat").string(), "--output-dir",
         folder.path().string()},
        cheapMethods());
    EXPECT_EQ(missing.status, rankOf() == 0 ? emass::kExitReadError : 0);
}

}  // namespace

int main(int argc, char** argv) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    ::testing::InitGoogleTest(&argc, argv);
    if (rankOf() != 0) {
        // Rank 0 reports; the others only take part in the runs.
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
    }
    int failed = RUN_ALL_TESTS() != 0 ? 1 : 0;
    int anyFailed = 0;
    MPI_Allreduce(&failed, &anyFailed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    MPI_Finalize();
    return anyFailed;
}

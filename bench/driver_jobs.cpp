// Whole-process runs of the emass executable (Release build) at --jobs 1, 2,
// 4 and 8 (six tin isotopes at 1 and 2), wall time (the speed-up of threads is a wall-time matter; run on
// a quiet machine and compare the two job counts of one scenario within one
// run):
//   six   - six tin isotopes, 116Sn to 121Sn (answers 0, 0, 50 50, 116 121);
//   one   - 208Pb alone (answers 0, 0, 82 82, 208 208);
//   chart - a KR mass-table run (answers 0, 0, 0 120) over a table that holds
//           only twelve nuclei spread evenly in A over the chart (the real
//           records, padded with records that match nothing), to project the
//           time of the whole table: the counter table_nuclei is the number
//           of nuclei the real table gives that run, projected_h their time
//           at the measured time per nucleus.
// Counters: nuclei, s_per_nucleus (wall), cpu_s (the process's CPU time),
// peak_MiB (the largest resident size of any run so far: the runs go in
// ascending jobs, so the growth from one row to the next is the memory the
// added threads take).
//
//   build/bench/bench_driver_jobs --benchmark_filter=six
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "program/mass_table.hpp"
#include "program/nucleus_loop.hpp"
#include "program/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

struct Scenario {
    const char* answers;
    int nuclei;
    bool sampleTable;
};

const Scenario kSix{"0\n0\n50 50\n116 121\n", 6, false};
const Scenario kOne{"0\n0\n82 82\n208 208\n", 1, false};
const Scenario kChart{"0\n0\n0 120\n", 12, true};

// (A, Z) of the chart sample, evenly spread in A, spherical and deformed.
const int kSample[][2] = {{20, 10}, {40, 20},  {60, 28},  {80, 36},  {100, 42}, {120, 50},
                          {140, 58}, {160, 66}, {180, 72}, {200, 80}, {220, 86}, {240, 94}};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The records of the sample from the real table.
std::string sampleTable() {
    const std::string table = readFile(EMASS_MASS_TABLE_PATH);
    std::istringstream in(table);
    std::string out;
    int kept = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        double A = 0, Z = 0;
        if (!(f >> A >> Z)) continue;
        for (const auto& s : kSample)
            if (A == s[0] && Z == s[1]) {
                out += line + "\n";
                ++kept;
            }
    }
    if (kept != 12) throw std::runtime_error("the mass table lacks a nucleus of the sample");
    return out;
}

// Nuclei of the real KR mass-table run 0 120.
std::size_t tableRunNuclei() {
    emass::RunSettings s;
    s.NDIM = 2;
    s.Zmin = 0;
    s.Zmax = 120;
    const emass::MassTable table = emass::MassTable::load(EMASS_MASS_TABLE_PATH);
    return emass::planNuclei(s, table).nuclei.size();
}

double childPeakMiB() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

double childCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void wholeRun(benchmark::State& state, const Scenario& scenario) {
    const int jobs = static_cast<int>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("emass-bench-jobs-" + std::to_string(jobs));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (scenario.sampleTable) {
        std::ofstream(dir / "AME2003.dat", std::ios::binary) << sampleTable();
    } else {
        fs::create_symlink(fs::absolute(EMASS_MASS_TABLE_PATH), dir / "AME2003.dat");
    }
    std::ofstream(dir / "answers.txt", std::ios::binary) << scenario.answers;
    const std::string command = "cd '" + dir.string() + "' && '" + EMASS_EXECUTABLE + "' --jobs " +
                                std::to_string(jobs) + " < answers.txt > console.txt";
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double before = childCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += childCpuSeconds() - before;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("emass failed");
            break;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["nuclei"] = scenario.nuclei;
    state.counters["cpu_s"] = cpu / runs;
    state.counters["peak_MiB"] = childPeakMiB();
    const double perNucleus = wall / runs / scenario.nuclei;
    state.counters["s_per_nucleus"] = perNucleus;
    if (scenario.sampleTable) {
        const double n = static_cast<double>(tableRunNuclei());
        state.counters["table_nuclei"] = n;
        state.counters["projected_h"] = n * perNucleus / 3600.0;
    }
    fs::remove_all(dir);
}

void BM_SixNuclei(benchmark::State& state) { wholeRun(state, kSix); }
void BM_OneNucleus(benchmark::State& state) { wholeRun(state, kOne); }
void BM_ChartSample(benchmark::State& state) { wholeRun(state, kChart); }

BENCHMARK(BM_SixNuclei)->ArgName("jobs")->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OneNucleus)->ArgName("jobs")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ChartSample)->ArgName("jobs")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

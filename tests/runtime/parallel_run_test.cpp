// Runs with several jobs write exactly what a one-job run writes: the same
// console, EMASS.DAT and PES.DAT, byte for byte, also when the run stops in
// the middle. The searches and microscopic calls here are cheap stand-ins
// that take uneven, shape-dependent times, so the work finishes out of order.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "runtime/dialogue_run.hpp"
#include "runtime/exit_status.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::testing::RunFolder;

// When and where a stand-in fails with a stop text: the n-th microscopic
// call (counted per console stream) of kind `kind` for nucleus (A, Z) at
// beta2 >= minBeta2, or never.
struct Failure {
    double A = -1, Z = -1;
    int kind = -1;
    double minBeta2 = -1.0;
};

// A microscopic stand-in: a smooth function of the shape, a console record
// for some calls, written after a shape-dependent sleep of up to 0.1 ms (so
// the records of the two calls of a pair would come out in the order they
// finish if they were not kept apart), and the failure.
emass::MicroscopicFactory standInMicroscopic(Failure failure) {
    return [failure](emass::EventSink& records) {
        return emass::MicroscopicFunction([&records, failure](const emass::MicroscopicRequest& r) {
            const double value = (r.kind == 0 ? 2.0 : -1.5) * std::cos(7.0 * r.beta2 + 3.0 * r.beta4 + r.Z / 50.0) +
                                 4.0 * r.beta3 * r.beta3 - 0.1 * r.depth / r.radius;
            const long long tag = static_cast<long long>(std::fabs(value) * 1e6) % 997;
            std::this_thread::sleep_for(std::chrono::microseconds(tag / 10));
            if (tag % 5 == 0) {
                records.note(emass::ShellCorrectionNotConverged{r.kind, static_cast<int>(tag), 0.0f, 0.0f});
            }
            if (r.A == failure.A && r.Z == failure.Z && r.kind == failure.kind && r.beta2 >= failure.minBeta2) {
                records.note(emass::SpectrumNotSound{r.kind});
                throw emass::StopError("NDMAX");
            }
            return value;
        });
    };
}

// A search stand-in: a fixed pattern of energy evaluations around the start
// whose length depends on the start and the nucleus, keeping the lowest;
// the shape it returns changes only the first NDIM components.
emass::SearchResult standInSearch(emass::EnergyContext& ctx, emass::ShapeVector& shape) {
    const int steps = 2 + 4 * (static_cast<int>(std::fabs(shape[0]) * 20 + ctx.A) % 5);
    emass::ShapeVector best = shape;
    const emass::EnergyEvaluation start = emass::totalEnergy(ctx, shape);
    double bestE = start.energy;
    double bestEsh = start.Esh;
    for (int s = 1; s <= steps; ++s) {
        emass::ShapeVector x = shape;
        for (int i = 0; i < ctx.NDIM; ++i) x[static_cast<std::size_t>(i)] += (i % 2 == 0 ? 0.03 : -0.02) * s;
        const emass::EnergyEvaluation at = emass::totalEnergy(ctx, x);
        const double e = at.energy;
        if (e < bestE) {
            bestE = e;
            bestEsh = at.Esh;
            best = x;
        }
    }
    shape = best;
    ctx.trace->note(emass::SearchMinimum{bestE, bestEsh, 1, best});
    return {bestE, bestEsh};
}

struct RunOutput {
    int status = -1;
    std::string console, errors, emass, pes;
};

RunOutput runWithJobs(int jobs, const std::string& answers, Failure failure = {},
                      const std::string& table = "") {
    RunFolder folder;
    if (table.empty()) folder.linkStandardMassTable();
    else folder.write("AME2003.dat", table);
    const emass::NucleusMethods methods{standInSearch, standInMicroscopic(failure)};
    std::istringstream in(answers);
    std::ostringstream console, errors;
    RunOutput out;
    out.status = emass::runWithExitStatus([&] { emass::runProgram(in, console, folder.path(), methods, jobs); },
                                          console, errors);
    out.console = console.str();
    out.errors = errors.str();
    out.emass = folder.read("EMASS.DAT");
    if (folder.exists("PES.DAT")) out.pes = folder.read("PES.DAT");
    return out;
}

void expectSameOutput(const RunOutput& one, const RunOutput& many, const std::string& what) {
    EXPECT_EQ(many.status, one.status) << what;
    EXPECT_EQ(many.errors, one.errors) << what;
    EXPECT_TRUE(many.console == one.console) << what << ": the consoles differ";
    EXPECT_EQ(many.emass, one.emass) << what;
    EXPECT_TRUE(many.pes == one.pes) << what << ": PES.DAT differs";
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

TEST(ParallelRun, SameOutputAsOneJob) {
    const struct {
        const char* what;
        std::string answers;
    } cases[] = {
        {"one nucleus: the calls of a pair side by side at the end", "1\n0\n8 8\n17 17\n"},
        {"KR, three proton numbers, no scan", "0\n0\n6 8\n"},
        {"KR*, mirror calls, with scans", "1\n1\n8 8\n15 18\n"},
        {"mass-table mode with scans", "0\n1\n-8 8\n"},
    };
    for (const auto& c : cases) {
        const RunOutput one = runWithJobs(1, c.answers);
        ASSERT_EQ(one.status, 0) << c.what << ": " << one.errors;
        ASSERT_GT(count(one.console, "SHELL CORRECTION NOT CONVERGED"), 10u) << c.what;
        for (int jobs : {2, 3}) expectSameOutput(one, runWithJobs(jobs, c.answers), std::string(c.what) + ", jobs " +
                                                                                         std::to_string(jobs));
    }
}

TEST(ParallelRun, StopInTheMiddleKeepsTheOrder) {
    // Run 15..18 of Z = 8 (KR*, so every evaluation makes four calls), with
    // surface scans; the stop comes in a search, in the second call of a
    // pair, in the mirror calls, or in a scan chunk of 16O.
    const std::string answers = "1\n1\n8 8\n15 18\n";
    const struct {
        const char* what;
        Failure failure;
        int rowsBefore;
    } cases[] = {
        {"neutron call of a search of 16O", {16, 8, 0, 0.15}, 1},
        {"proton call (second of its pair) of a search of 17O", {17, 8, 1, 0.15}, 2},
        {"mirror call of 15O", {15, 7, 1, 0.15}, 0},
        {"scan of 16O, past its searches", {16, 8, 0, 0.3}, 2},
    };
    for (const auto& c : cases) {
        const RunOutput one = runWithJobs(1, answers, c.failure);
        ASSERT_EQ(one.status, emass::kExitStop) << c.what << ": " << one.errors;
        EXPECT_EQ(count(one.emass, "\n") - 10, static_cast<std::size_t>(c.rowsBefore)) << c.what;
        EXPECT_EQ(one.console.substr(one.console.size() - 7), " NDMAX\n") << c.what;
        EXPECT_EQ(count(one.console, "THE SINGLE-PARTICLE SPECTRUM"), 1u) << c.what;
        expectSameOutput(one, runWithJobs(2, answers, c.failure), c.what);
    }
}

TEST(ParallelRun, ShortTableLeavesTheRestUnmeasured) {
    // Z = 8 runs A = 12 to 20 outside the table mode; a table of 4 records
    // holds the first nuclei, the others are computed with Eexp and Mexp 0.
    std::string table = "12 8 32.048\n13 8 23.112\n14 8 8.007\n15 8 2.855\n";
    const RunOutput one = runWithJobs(1, "0\n0\n8 8\n12 20\n", {}, table);
    ASSERT_EQ(one.status, 0) << one.errors;
    const std::vector<std::string> lines = emass::testing::linesOf(one.emass);
    ASSERT_EQ(lines.size(), 10u + 9u);
    EXPECT_EQ(lines.back().substr(13 + 3 * 12, 12), "      0.0000");  // 20O: Eexp 0
    expectSameOutput(one, runWithJobs(2, "0\n0\n8 8\n12 20\n", {}, table), "short table");
}

TEST(ParallelRun, RangeQuestionAfterTheOutputBeforeIt) {
    // A malformed range answer ends the run at the question, before any nucleus.
    const RunOutput one = runWithJobs(1, "0\n0\n8 8\n12 x\n");
    ASSERT_EQ(one.status, emass::kExitReadError);
    expectSameOutput(one, runWithJobs(2, "0\n0\n8 8\n12 x\n"), "bad range");
}

}  // namespace

// The ordered executor with stand-in searches of uneven length: whatever the
// threads and however the nuclei are split, the sink receives exactly what
// a run in one thread gives it, in the same order; a failure ends the
// nuclei at its place; nuclei computed elsewhere take their place in the
// order.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "program/console_records.hpp"
#include "runtime/ordered_executor.hpp"
#include "support/recording_search.hpp"

namespace {

using emass::testing::settingsFor;

// Searches that take uneven times, so that the work finishes out of order,
// evaluate the energy at a few shapes around their start (so that the
// microscopic calls run in pairs), and stop at nucleus `stopAt` in the start
// of negative beta2 and positive beta4.
emass::NucleusMethods unevenMethods(double stopAt) {
    emass::NucleusMethods m;
    m.search = [stopAt](emass::EnergyContext& ctx, emass::ShapeVector& shape) {
        const int k = static_cast<int>(std::lround(std::fabs(shape[0]) * 100 + std::fabs(shape[1]) * 1000));
        std::this_thread::sleep_for(std::chrono::microseconds(150 * ((static_cast<int>(ctx.A) * 7 + k) % 5)));
        if (ctx.A == stopAt && shape[0] < 0 && shape[1] > 0) {
            ctx.trace->note(emass::BisectionOutOfRange{});  // the explanation of the stop
            throw emass::StopError("NDMAX");
        }
        const emass::EnergyEvaluation first = emass::totalEnergy(ctx, shape);
        double best = first.energy;
        double bestEsh = first.Esh;
        for (int step = 1; step <= 3; ++step) {
            emass::ShapeVector x = shape;
            x[0] += 0.01 * step;
            const emass::EnergyEvaluation ev = emass::totalEnergy(ctx, x);
            const double e = ev.energy;
            if (e < best) {
                best = e;
                bestEsh = ev.Esh;
                shape = x;
            }
        }
        ctx.trace->note(emass::SearchMinimum{best, bestEsh, ctx.NDIM, shape});
        return emass::SearchResult{best, bestEsh};
    };
    m.microscopic = [](emass::EventSink& records) {
        return emass::MicroscopicFunction([&records](const emass::MicroscopicRequest& r) {
            const double v = (r.kind == 0 ? 1.5 : -0.5) * std::cos(9.0 * r.beta2 + r.A / 7.0);
            if (static_cast<long long>(std::fabs(v) * 1e4) % 3 == 0) {
                records.note(emass::ShellCorrectionNotConverged{r.kind, 0, static_cast<float>(v), 0.0f});
            }
            return v;
        });
    };
    return m;
}

// Everything the sink receives, in order, as one text.
class Transcript : public emass::NucleusSink {
public:
    explicit Transcript(bool throwOnFailure) : throwOnFailure_(throwOnFailure) {}
    std::ostream& console() override { return text_; }
    void resultRow(const std::string& row) override { text_ << "[row]" << row; }
    void detailsRow(const std::string& row) override { text_ << "[details]" << row; }
    void surfaceText(const std::string& text) override { text_ << "[pes]" << text; }
    void overflowNote(const std::string& notes) override { text_ << "[notes]" << notes; }
    void finished(std::size_t index, const std::exception_ptr& error) override {
        text_ << "[end " << index << (error ? " failed" : "") << "]\n";
        if (error && throwOnFailure_) std::rethrow_exception(error);
    }
    std::string text() const { return text_.str(); }

private:
    bool throwOnFailure_;
    std::ostringstream text_;
};

struct ExecutorRun {
    std::string transcript;
    std::string thrown;  // the stop text thrown, if any
};

// Nuclei 16 .. 16 + count - 1 of Z = 8, KR* (mirror pairs too), with or
// without the surface scan.
ExecutorRun runNuclei(const emass::ExecutorOptions& options, int count, bool pes, double stopAt,
              bool throwOnFailure = true) {
    emass::RunSettings settings = settingsFor(3, 8, 8);
    settings.params = emass::krStarParameterSet().params;
    settings.pesScan = pes;
    Transcript sink(throwOnFailure);
    ExecutorRun run;
    try {
        emass::OrderedExecutor executor(settings, unevenMethods(stopAt), false, sink, options);
        for (int i = 0; i < count; ++i) {
            if (!executor.add(static_cast<std::size_t>(i), {16.0 + i, 8, 0, 0})) break;
        }
        executor.drain();
    } catch (const emass::StopError& e) {
        run.thrown = e.stopText();
    }
    run.transcript = sink.text();
    return run;
}

TEST(OrderedExecutor, ThreadsAndSplittingGiveTheOutputOfOneThread) {
    const struct {
        const char* what;
        int count;
        bool pes;
        double stopAt;
    } cases[] = {
        {"eight nuclei", 8, false, -1},
        {"two nuclei with their scans", 2, true, -1},
        {"a stop in the fifth nucleus", 8, false, 20},
        {"a stop in the second nucleus, after the first one's scan", 3, true, 17},
    };
    const emass::ExecutorOptions ways[] = {{2, true, 0}, {3, true, 0}, {2, false, 0}, {4, false, 0}, {2, true, 1}};
    for (const auto& c : cases) {
        const ExecutorRun one = runNuclei({0, true, 0}, c.count, c.pes, c.stopAt);
        ASSERT_NE(one.transcript.find("SHELL CORRECTION NOT CONVERGED"), std::string::npos) << c.what;
        EXPECT_EQ(one.thrown, c.stopAt > 0 ? "NDMAX" : "") << c.what;
        if (c.stopAt > 0) {
            // Nothing after the stopped nucleus, which ends with its explanation.
            const std::string last = "[end " + std::to_string(static_cast<int>(c.stopAt) - 16) + " failed]\n";
            ASSERT_GE(one.transcript.size(), last.size());
            EXPECT_EQ(one.transcript.substr(one.transcript.size() - last.size()), last) << c.what;
            EXPECT_NE(one.transcript.find(emass::consoleRecord(emass::BisectionOutOfRange{}) + last), std::string::npos)
                << c.what;
        }
        for (const emass::ExecutorOptions& way : ways) {
            const std::string how = std::string(c.what) + ", " + std::to_string(way.threads) + " threads" +
                                    (way.splitNuclei ? ", split" : "") + ", window " + std::to_string(way.window);
            const ExecutorRun many = runNuclei(way, c.count, c.pes, c.stopAt);
            EXPECT_EQ(many.thrown, one.thrown) << how;
            EXPECT_TRUE(many.transcript == one.transcript) << how << ": the transcripts differ";
        }
    }
}

// A sink that lets a failure pass (as the ranks of an MPI job do): the nuclei
// after it are not computed, and the executor says where it stopped.
TEST(OrderedExecutor, NothingAfterAFailureThatTheSinkLetsPass) {
    for (const emass::ExecutorOptions& way : {emass::ExecutorOptions{0, true, 0}, emass::ExecutorOptions{2, true, 0}}) {
        const ExecutorRun run = runNuclei(way, 8, false, 18, false);
        EXPECT_EQ(run.thrown, "");
        EXPECT_NE(run.transcript.find("[end 2 failed]\n"), std::string::npos) << way.threads;
        EXPECT_EQ(run.transcript.find("[end 3"), std::string::npos) << way.threads;
    }
}

// Nuclei computed elsewhere, reserved in their place and delivered later,
// are written in their place; a failure delivered ends the run there.
TEST(OrderedExecutor, ReservedNucleiAreWrittenInTheirPlace) {
    const ExecutorRun reference = runNuclei({0, true, 0}, 4, false, -1);
    const std::size_t second = reference.transcript.find("[end 0]\n") + 8;
    const std::size_t third = reference.transcript.find("[end 1]\n") + 8;
    const std::string secondNucleus = reference.transcript.substr(second, third - second - 8);

    emass::RunSettings settings = settingsFor(3, 8, 8);
    settings.params = emass::krStarParameterSet().params;
    for (bool failed : {false, true}) {
        Transcript sink(true);
        std::string thrown;
        try {
            emass::OrderedExecutor executor(settings, unevenMethods(-1), false, sink, {1, false, SIZE_MAX});
            executor.add(0, {16, 8, 0, 0});
            executor.reserve(1);
            executor.add(2, {18, 8, 0, 0});
            executor.add(3, {19, 8, 0, 0});
            executor.poll();
            EXPECT_EQ(sink.text().find("[end 1"), std::string::npos);
            emass::NucleusTexts texts;
            const std::size_t row = secondNucleus.find("[row]");
            texts.console = secondNucleus.substr(0, row);
            texts.row = secondNucleus.substr(row + 5);
            executor.deliver(1, texts, failed ? std::make_exception_ptr(emass::StopError("ZERU1U2")) : nullptr);
            EXPECT_EQ(executor.stopsAt(), failed ? 2u : SIZE_MAX);
            executor.drain();
        } catch (const emass::StopError& e) {
            thrown = e.stopText();
        }
        if (failed) {
            EXPECT_EQ(thrown, "ZERU1U2");
            EXPECT_EQ(sink.text(), reference.transcript.substr(0, third - 8) + "[end 1 failed]\n");
        } else {
            EXPECT_EQ(thrown, "");
            EXPECT_EQ(sink.text(), reference.transcript);
        }
    }
}

}  // namespace

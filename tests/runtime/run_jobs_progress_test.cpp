// `emass run --jobs N` against --jobs 1 (files, console, error stream, stops,
// resume), and the progress line on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/run_command.hpp"
#include "core/errors.hpp"
#include "runtime/progress.hpp"
#include "search/shape_search.hpp"
#include "support/run_support.hpp"

namespace {

using emass::testing::cheapMethods;
using emass::testing::CommandOutcome;
using emass::testing::RunFolder;
using emass::testing::runArgs;
using emass::testing::runCommand;

// Cheap methods whose nuclei take unequal times (so that they finish out of
// order in threads) and that can stop at one mass number.
emass::NucleusMethods unevenMethods(double stopAt) {
    emass::NucleusMethods m = cheapMethods();
    m.search = [stopAt](emass::EnergyContext& ctx, emass::ShapeVector& shape) {
        if (ctx.A == stopAt) {
            ctx.trace->note(emass::BisectionOutOfRange{});  // the explanation before the stop
            throw emass::StopError("NDHERM");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ctx.A == 17 ? 30 : 1));
        return emass::searchShape(ctx, shape);
    };
    return m;
}

TEST(RunJobs, SameFilesConsoleAndErrorsAsOneJob) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        int jobs;
        double stopAt;
        int status;
    } cases[] = {
        {"KR, seven nuclei", {"--set", "KR", "--z", "8:8", "--a", "16:22"}, 3, -1, 0},
        {"KR* with the scan, quiet", {"--set", "KR*", "--pes", "--quiet", "--z", "8:8", "--a", "16:19"}, 2, -1, 0},
        {"mass-table mode", {"--set", "KR", "--z", "-8:9"}, 4, -1, 0},
        {"a stop in the fourth nucleus", {"--set", "KR", "--z", "8:8", "--a", "16:22"}, 3, 19, emass::kExitStop},
    };
    for (const auto& c : cases) {
        RunFolder one, many;
        const CommandOutcome s = runCommand(runArgs(one, c.options), unevenMethods(c.stopAt));
        std::vector<std::string> args = runArgs(many, c.options);
        args.insert(args.end(), {"--jobs", std::to_string(c.jobs)});
        const CommandOutcome p = runCommand(args, unevenMethods(c.stopAt));
        EXPECT_EQ(s.status, c.status) << c.name << s.errors;
        EXPECT_EQ(p.status, c.status) << c.name << p.errors;
        EXPECT_EQ(p.console, s.console) << c.name;
        EXPECT_EQ(p.errors, s.errors) << c.name;
        EXPECT_EQ(many.read("EMASS.DAT"), one.read("EMASS.DAT")) << c.name;
        EXPECT_EQ(many.read("PES.DAT"), one.read("PES.DAT")) << c.name;
    }
}

TEST(RunJobs, ResumeWithThreads) {
    const std::vector<std::string> options = {"--set", "KR", "--z", "8:8", "--a", "16:22"};
    RunFolder stopped, whole;
    ASSERT_EQ(runCommand(runArgs(whole, options), cheapMethods()).status, 0);
    ASSERT_EQ(runCommand(runArgs(stopped, options), unevenMethods(19)).status, emass::kExitStop);
    std::vector<std::string> args = runArgs(stopped, options);
    args.insert(args.end(), {"--resume", "--jobs", "3"});
    const CommandOutcome r = runCommand(args, cheapMethods());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "emass run: resuming: 3 of 7 nuclei kept from EMASS.DAT\n");
    EXPECT_EQ(stopped.read("EMASS.DAT"), whole.read("EMASS.DAT"));
}

TEST(Progress, LineTextAndEstimate) {
    double now = 100.0;
    std::ostringstream out;
    emass::ProgressLine line(&out, 10, 2, [&now] { return now; });
    EXPECT_EQ(line.text(), "emass: 2/10 nuclei done, 0:00 taken");
    line.started(16, 8);
    now += 30;
    line.finished();
    line.started(17, 8);
    now += 30;
    // One nucleus computed in this run in 60 s: seven are left, at 60 s each.
    EXPECT_EQ(line.text(), "emass: 3/10 nuclei done, at A = 17, Z = 8, 1:00 taken, about 7:00 left");
    now += 3600;
    line.finished();
    EXPECT_EQ(line.text(), "emass: 4/10 nuclei done, at A = 17, Z = 8, 1:01:00 taken, about 3:03:00 left");
    // Taking the line away blanks it.
    line.draw();
    const std::size_t drawn = line.text().size();
    out.str("");
    line.clear();
    std::string blanked(drawn + 2, ' ');
    blanked.front() = '\r';
    blanked.back() = '\r';
    EXPECT_EQ(out.str(), blanked);
    EXPECT_EQ(emass::clockTime(59.6), "1:00");
}

// On a terminal the progress line is drawn on the error stream between the
// nuclei and taken away at the end; the console and the files are the same.
TEST(Progress, DrawnOnlyOnATerminal) {
    const std::vector<std::string> options = {"--set", "KR", "--z", "8:8", "--a", "16:18"};
    for (int jobs : {1, 2}) {
        RunFolder plain, shown;
        std::vector<std::string> a = runArgs(plain, options), b = runArgs(shown, options);
        a.insert(a.end(), {"--jobs", std::to_string(jobs)});
        b.insert(b.end(), {"--jobs", std::to_string(jobs)});
        const CommandOutcome p = runCommand(a, cheapMethods());
        emass::RunEnvironment terminal;
        terminal.errorsIsTerminal = true;
        const CommandOutcome t = runCommand(b, cheapMethods(), terminal);
        EXPECT_EQ(p.errors, "");
        EXPECT_EQ(t.console, p.console);
        EXPECT_EQ(shown.read("EMASS.DAT"), plain.read("EMASS.DAT"));
        EXPECT_NE(t.errors.find("\remass: 0/3 nuclei done"), std::string::npos) << t.errors;
        EXPECT_NE(t.errors.find("\remass: 2/3 nuclei done, at A = 18, Z = 8"), std::string::npos) << t.errors;
        EXPECT_NE(t.errors.find("\remass: 3/3 nuclei done"), std::string::npos) << t.errors;
        // It ends taken away: blanks, then a carriage return.
        ASSERT_FALSE(t.errors.empty());
        EXPECT_EQ(t.errors.back(), '\r');
        EXPECT_EQ(t.errors.find('\n'), std::string::npos);
    }
}

}  // namespace

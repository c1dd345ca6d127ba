// `emass correct` through the real executable: a correction trained, saved
// and applied again to the same numbers, its CSV read by numpy, and the
// input it refuses (mixed sets, no nucleus in common, a degenerate training
// set, a damaged or foreign correction file) with a clear message, a
// non-zero status and nothing written; the same bytes on any number of
// threads, and Ctrl-C during a training leaving nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis_fixture.hpp"
#include "core/errors.hpp"

namespace {

using emass::testing::emassDatText;
using emass::testing::ethFor;
using emass::testing::RunFolder;
using emass::testing::runTool;

// 30 nuclei (Z 40..44, N 50..55) with a smooth residual; the reference
// table holds 25 of them (N 55 left out: predicted, not trained on).
void writeChart(const RunFolder& f, const std::string& name = "EMASS.DAT") {
    std::vector<emass::testing::FixtureRow> rows;
    std::string table = "Z N M\n";
    for (int z = 40; z < 45; ++z) {
        for (int n = 50; n < 56; ++n) {
            const double mexp = -80.0 + 2.0 * (n - 50) - 1.5 * (z - 40);
            const double d = 0.4 * std::sin(0.6 * z + 0.3 * n);
            rows.push_back({double(z + n), double(z), 0.1, ethFor(z + n, z, mexp, d), mexp});
            if (n < 55) table += std::to_string(z) + " " + std::to_string(n) + " " + std::to_string(mexp) + "\n";
        }
    }
    f.write(name, emassDatText(rows));
    f.write("table.dat", table);
}

TEST(CorrectCommand, TrainsSavesAndAppliesTheSameCorrection) {
    RunFolder f;
    writeChart(f);
    const auto trained = runTool(f, "correct EMASS.DAT --reference table.dat --save c.corr --csv");
    ASSERT_EQ(trained.status, 0) << trained.err;
    ASSERT_TRUE(f.exists("c.corr"));
    const std::vector<std::string> lines = emass::testing::linesOf(trained.out);
    ASSERT_EQ(lines.size(), 31u);  // one header line, a row per nucleus
    EXPECT_EQ(lines[0].rfind("A,Z,N,Beta2,trained,distance,M_th,M_exp,M_correction,M_corrected,M_corrected_err,S1n_th,"
                             "S1n_exp,S1n_corrected,S1n_corrected_err,S2n_th,",
                             0),
              0u)
        << lines[0];
    // A trained nucleus and one a step beyond the table (N 55: no M_exp).
    EXPECT_EQ(lines[1].substr(0, 29), "90,40,50,0.1000,1,0.0000,-79.") << lines[1];
    // M_th, M_exp missing, the correction, the corrected mass near the true -70.
    EXPECT_EQ(lines[6].rfind("95,40,55,0.1000,0,1.0000,-69.866361,,-0.13", 0), 0u) << lines[6];

    const auto applied = runTool(f, "correct EMASS.DAT --correction c.corr --reference table.dat --csv");
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, trained.out);

    // numpy and pandas read the CSV as it stands.
    f.write("out.csv", trained.out);
    f.write("read.py",
            "import numpy, sys\n"
            "t = numpy.genfromtxt(sys.argv[1], delimiter=',', names=True)\n"
            "assert len(t) == 30 and 'S2n_corrected_err' in t.dtype.names, t.dtype.names\n"
            "assert numpy.isnan(t['M_exp'][5]) and t['M_corrected_err'][5] > t['M_corrected_err'][0]\n"
            "print('ok')\n");
    const int status = std::system(("cd '" + f.path().string() + "' && /usr/bin/python3 read.py out.csv > py.txt 2>&1").c_str());
    EXPECT_EQ(status, 0) << f.read("py.txt");

    // emass stats on the corrected table: the corrected residuals, far below
    // the raw ones (rms 0.28 over the 25 measured nuclei).
    const auto raw = runTool(f, "stats EMASS.DAT --reference table.dat --json");
    const auto stats = runTool(f, "stats out.csv --json");
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("out.csv: corrected table, 25 nuclei computed and with an experimental mass"),
              std::string::npos)
        << stats.out;
    const auto rmsOf = [](const std::string& json) {
        const std::size_t at = json.find("\"mass\": {\"count\": 25, \"rms\": ");
        return at == std::string::npos ? -1.0 : std::stod(json.substr(at + 30));
    };
    EXPECT_GT(rmsOf(raw.out), 0.2) << raw.out;
    EXPECT_LT(rmsOf(stats.out), 0.2 * rmsOf(raw.out)) << stats.out;
    EXPECT_NE(runTool(f, "stats out.csv EMASS.DAT").err.find("is given alone"), std::string::npos);

    const auto json = runTool(f, "correct EMASS.DAT --correction c.corr --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"notes\": ["), std::string::npos);
    EXPECT_NE(json.out.find("process all: amplitude"), std::string::npos);

    const auto validate = runTool(f, "correct EMASS.DAT --reference table.dat --validate");
    ASSERT_EQ(validate.status, 0) << validate.err;
    for (const char* section : {"\nleave-one-out\n", "\n10-fold by 4x4 patches\n", "\nrim from the interior\n"}) {
        EXPECT_NE(validate.out.find(section), std::string::npos) << validate.out;
    }
    // The saved correction scored as it stands (no training): its own
    // nuclei give the same leave-one-out, and the five of N 55 (measured in
    // EMASS.DAT, not in the table) are the nuclei measured later.
    const auto scored = runTool(f, "correct EMASS.DAT --correction c.corr --validate");
    ASSERT_EQ(scored.status, 0) << scored.err;
    const auto section = [](const std::string& text, const std::string& name) {
        const std::size_t at = text.find("\n" + name + "\n");
        return at == std::string::npos ? std::string() : text.substr(at, text.find("\n\n", at + 1) - at);
    };
    EXPECT_EQ(section(scored.out, "leave-one-out"), section(validate.out, "leave-one-out")) << scored.out;
    EXPECT_NE(section(scored.out, "measured later").find("\nall                            5"), std::string::npos)
        << scored.out;
}

TEST(CorrectCommand, RefusesBadInputAndWritesNothing) {
    RunFolder f;
    writeChart(f);
    // Another set: the same rows under KR with av changed.
    std::string other = f.read("EMASS.DAT");
    other.replace(other.find("-15."), 4, "-14.");
    f.write("other.dat", other);
    f.write("far.dat", "Z N M\n90 140 10.0\n");
    f.write("few.dat", "Z N M\n40 50 -80.0\n40 51 -78.0\n41 50 -81.5\n");
    ASSERT_EQ(runTool(f, "correct EMASS.DAT --reference table.dat --save good.corr").status, 0);
    std::string damaged = f.read("good.corr");
    damaged[damaged.find("\n41 50 ") + 5] = '2';
    f.write("damaged.corr", damaged);
    ASSERT_EQ(runTool(f, "correct other.dat --reference table.dat --save other.corr").status, 0);

    const struct {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"correct --help", 0, "usage: emass correct EMASS.DAT..."},
        {"correct EMASS.DAT", emass::kExitUsage, "give the --reference table to train on"},
        {"correct EMASS.DAT --reference table.dat --csv --json", emass::kExitUsage, "--csv and --json exclude"},
        {"correct EMASS.DAT --correction good.corr --save x.corr", emass::kExitUsage, "--correction applies a saved"},
        {"correct EMASS.DAT --reference table.dat --known table.dat", emass::kExitUsage, "--known is for --validate"},
        {"correct EMASS.DAT other.dat --reference table.dat --save x.corr", emass::kExitReadError, "other.dat"},
        {"correct EMASS.DAT --reference far.dat --save x.corr", emass::kExitReadError,
         "EMASS.DAT: no computed nucleus of it has a mass in far.dat"},
        {"correct EMASS.DAT --reference few.dat --save x.corr", emass::kExitReadError,
         "the training nuclei are 3 in few.dat: at least 10 are needed"},
        {"correct EMASS.DAT --correction damaged.corr", emass::kExitReadError,
         "damaged.corr:", },
        {"correct EMASS.DAT --correction other.corr", emass::kExitReadError,
         "other.corr: was trained on the set KR of another run"},
        {"correct EMASS.DAT --correction none.corr", emass::kExitReadError, "none.corr"},
    };
    for (const auto& c : cases) {
        const auto o = runTool(f, c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        const std::string& where = c.status == 0 ? o.out : o.err;
        EXPECT_NE(where.find(c.message), std::string::npos) << c.args << ": " << where;
        if (c.status != 0) EXPECT_EQ(o.out, "") << c.args;
        EXPECT_FALSE(f.exists("x.corr")) << c.args;
    }
    EXPECT_NE(runTool(f, "correct EMASS.DAT --correction damaged.corr").err.find("the digest does not match"),
              std::string::npos);
}

TEST(CorrectCommand, TheSameBytesOnAnyNumberOfThreadsAndTheCostOfTheTraining) {
    RunFolder f;
    writeChart(f);
    const auto one = runTool(f, "correct EMASS.DAT --reference table.dat --save one.corr --csv --jobs 1");
    ASSERT_EQ(one.status, 0) << one.err;
    const auto three = runTool(f, "correct EMASS.DAT --reference table.dat --save three.corr --csv -j 3");
    ASSERT_EQ(three.status, 0) << three.err;
    EXPECT_EQ(three.out, one.out);
    EXPECT_EQ(f.read("three.corr"), f.read("one.corr"));
    EXPECT_EQ(runTool(f, "correct EMASS.DAT --reference table.dat --save x.corr --csv").out, one.out);

    // --validate says what the training took; a saved correction took none.
    const auto validate = runTool(f, "correct EMASS.DAT --reference table.dat --validate --jobs 2");
    ASSERT_EQ(validate.status, 0) << validate.err;
    const std::size_t at = validate.out.find("\n# training of all: ");
    ASSERT_NE(at, std::string::npos) << validate.out;
    EXPECT_NE(validate.out.find(" factorisations, ", at), std::string::npos) << validate.out;
    EXPECT_NE(validate.out.find(" s on 2 threads\n", at), std::string::npos) << validate.out;
    const auto scored = runTool(f, "correct EMASS.DAT --correction one.corr --validate");
    EXPECT_NE(scored.out.find("\n# no training: the hyperparameters of one.corr\n"), std::string::npos) << scored.out;

    for (const char* bad : {"--jobs 0", "--jobs 1.5", "--jobs two", "--jobs 2 -j 3"}) {
        const auto o = runTool(f, std::string("correct EMASS.DAT --reference table.dat --save y.corr ") + bad);
        EXPECT_EQ(o.status, emass::kExitUsage) << bad << ": " << o.err;
        EXPECT_FALSE(f.exists("y.corr")) << bad;
    }
}

// Ctrl-C in the middle of a training (the 2457 nuclei of KR*'s run over the
// 2020 table, on one thread: many seconds) ends the command at once with
// status 130 and leaves no file behind.
TEST(CorrectCommand, CtrlCDuringATrainingEndsItWithNothingWritten) {
    RunFolder f;
    const std::string source = EMASS_SOURCE_DIR;
    std::vector<std::string> args = {EMASS_EXECUTABLE,
                                     "correct",
                                     source + "/results/krstar-mas20/EMASS.DAT",
                                     source + "/results/krstar-mas20/extra/EMASS.DAT",
                                     "--reference",
                                     source + "/data/mass.mas20",
                                     "--save",
                                     (f.path() / "c.corr").string(),
                                     "--jobs",
                                     "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGINT);
    int raw = 0;
    waitpid(pid, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGINT);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(f.path())) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace

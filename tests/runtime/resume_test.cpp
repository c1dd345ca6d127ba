// --resume: a run stopped part-way (as by a kill: rows up to some nucleus,
// possibly a row or a surface block cut short) is continued to the files of
// an uninterrupted run, computing only the nuclei that are missing; files of
// other settings are refused and left as they are.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/run_command.hpp"
#include "core/errors.hpp"
#include "support/run_support.hpp"

namespace {

using emass::testing::cheapMethods;
using emass::testing::CommandOutcome;
using emass::testing::RunFolder;
using emass::testing::runArgs;
using emass::testing::runCommand;

// Cheap methods that count the nuclei they compute (by mass number) and end
// the run abruptly, as a kill would, when they reach `killAt` (in the search,
// or with `inScan` in the surface scan).
// The searches and the scan of a nucleus may run in several threads.
struct CountingMethods {
    std::mutex mutex;
    std::map<double, int> searches;  // guarded by the mutex
    double killAt = -1;
    bool inScan = false;
    std::atomic<int> scanCalls{0};

    int searchesOf(double A) {
        std::lock_guard<std::mutex> lock(mutex);
        return searches[A];
    }

    emass::NucleusMethods methods() {
        emass::NucleusMethods m = cheapMethods();
        m.search = [this](emass::EnergyContext& ctx, emass::ShapeVector& shape) {
            if (ctx.A == killAt && !inScan) throw std::runtime_error("killed");
            const emass::SearchResult r = emass::searchShape(ctx, shape);
            std::lock_guard<std::mutex> lock(mutex);
            ++searches[ctx.A];  // counted when done
            return r;
        };
        m.microscopic = [this, cheap = cheapMethods().microscopic](emass::EventSink& records) {
            return emass::MicroscopicFunction([this, f = cheap(records)](const emass::MicroscopicRequest& r) {
                // Its five searches done, the nucleus is in its surface scan.
                if (r.A == killAt && inScan && searchesOf(r.A) == 5 && ++scanCalls > 40) {
                    throw std::runtime_error("killed");
                }
                return f(r);
            });
        };
        return m;
    }
};

const std::vector<std::string> kRun = {"--set", "KR", "--z", "8:8", "--a", "16:19"};

TEST(Resume, ContinuesAStoppedRunToTheFilesOfAnUninterruptedOne) {
    const struct {
        const char* name;
        bool pes;
        bool killInScan;
        std::string appendEmass, appendPes;  // what a kill in the middle of a write leaves
        std::size_t kept;
        const char* note;
    } cases[] = {
        {"after the second row", false, false, "", "", 2, "resuming: 2 of 4 nuclei kept from EMASS.DAT\n"},
        {"a third row cut short", false, false, "     18     8      0.01", "", 2,
         "resuming: 2 of 4 nuclei kept from EMASS.DAT, the rest of EMASS.DAT dropped\n"},
        {"with the scan, after the second block", true, false, "", "", 2,
         "resuming: 2 of 4 nuclei kept from EMASS.DAT and PES.DAT\n"},
        {"a third block cut short", true, true, "", "", 2,
         "resuming: 2 of 4 nuclei kept from EMASS.DAT and PES.DAT, the rest of EMASS.DAT dropped, the rest of "
         "PES.DAT dropped\n"},
        {"a third block header cut short", true, true, "", " A, Z", 2, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options = kRun;
        if (c.pes) options.push_back("--pes");
        RunFolder whole, stopped;
        ASSERT_EQ(runCommand(runArgs(whole, options), cheapMethods()).status, 0);

        CountingMethods first;
        first.killAt = 18;
        first.inScan = c.killInScan;
        const CommandOutcome killed = runCommand(runArgs(stopped, options), first.methods());
        ASSERT_EQ(killed.status, emass::kExitInternal) << c.name;
        if (!c.appendEmass.empty()) stopped.write("EMASS.DAT", stopped.read("EMASS.DAT") + c.appendEmass);
        if (!c.appendPes.empty()) {
            // Only the header of the third block: cut it after its first characters.
            const std::string pes = stopped.read("PES.DAT");
            const std::size_t third = pes.find(" A, Z =", pes.find(" A, Z =", pes.find(" A, Z =") + 1) + 1);
            ASSERT_NE(third, std::string::npos);
            stopped.write("PES.DAT", pes.substr(0, third) + c.appendPes);
        }

        CountingMethods second;
        std::vector<std::string> again = runArgs(stopped, options);
        again.push_back("--resume");
        const CommandOutcome resumed = runCommand(again, second.methods());
        EXPECT_EQ(resumed.status, 0) << c.name << resumed.errors;
        if (c.note) {
            EXPECT_EQ(resumed.errors, std::string("emass run: ") + c.note) << c.name;
        }
        EXPECT_EQ(stopped.read("EMASS.DAT"), whole.read("EMASS.DAT")) << c.name;
        EXPECT_EQ(stopped.read("PES.DAT"), whole.read("PES.DAT")) << c.name;
        // Only the nuclei after the kept ones are computed, five searches each.
        EXPECT_EQ(second.searches, (std::map<double, int>{{18, 5}, {19, 5}})) << c.name;
    }
}

TEST(Resume, StartsAfreshOrKeepsEverything) {
    RunFolder folder;
    std::vector<std::string> args = runArgs(folder, kRun);
    args.push_back("--resume");
    // No files yet: a fresh run, with a note.
    const CommandOutcome fresh = runCommand(args, cheapMethods());
    EXPECT_EQ(fresh.status, 0);
    EXPECT_NE(fresh.errors.find("nothing to resume"), std::string::npos) << fresh.errors;
    const std::string whole = folder.read("EMASS.DAT");
    // Finished: nothing is computed again.
    CountingMethods counting;
    const CommandOutcome done = runCommand(args, counting.methods());
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.console, "");
    EXPECT_TRUE(counting.searches.empty());
    EXPECT_EQ(folder.read("EMASS.DAT"), whole);
    // Stopped inside the header: it is written again.
    folder.write("EMASS.DAT", whole.substr(0, 100));
    EXPECT_EQ(runCommand(args, cheapMethods()).status, 0);
    EXPECT_EQ(folder.read("EMASS.DAT"), whole);
}

TEST(Resume, RefusesFilesOfOtherSettingsAndLeavesThem) {
    const std::string userKr =
        "-15.5840566253  18.2358873547  0.7172977317  29.2875677746  1.4492263274\n"
        "-5.5108149595   0.0086176512  -0.4729830754   0.7273623876\n"
        "-47.4783721388  1.3840356614   0.7842029057  26.3162915525  1.0  0\n";
    std::string otherKr = userKr;
    otherKr.replace(otherKr.find("0.7273623876"), 12, "0.7373623876");
    // `sideSays`: the first difference in the settings file beside the
    // results; `says`: the first difference in the files themselves, all a
    // folder of an older version (without the settings file) can show.
    const struct {
        const char* name;
        std::vector<std::string> first, second;
        const char* sideSays;
        const char* says;
    } cases[] = {
        {"another set", kRun, {"--set", "KR*", "--z", "8:8", "--a", "16:19"},
         "computed with set = \"KR\" where this run has set = \"KR*\"",
         "line 1 from column 4 is \" KR\" where this run writes \" KR*\""},
        {"other parameters", {"--set", "USER", "--ndim", "2", "--z", "8:8", "--a", "16:19", "--input-kr", "a.kr"},
         {"--set", "USER", "--ndim", "2", "--z", "8:8", "--a", "16:19", "--input-kr", "b.kr"},
         "computed with c1 = \"0.72736238760000005\" where this run has c1 = \"0.73736238759999995\"",
         // The line of 85 characters is shown from a little before the
         // difference.
         "line 4 from column 79 is \"...0.47298  0.72736\" where this run writes \"...0.47298  0.73736\""},
        {"another NDIM", {"--set", "USER", "--ndim", "2", "--z", "8:8", "--a", "16:19", "--input-kr", "a.kr"},
         {"--set", "USER", "--ndim", "3", "--z", "8:8", "--a", "16:19", "--input-kr", "a.kr"},
         "computed with NDIM = \"2\" where this run has NDIM = \"3\"", "line 8 from column"},
        {"other mass numbers", kRun, {"--set", "KR", "--z", "8:8", "--a", "17:19"},
         "computed with Amin = \"16\" where this run has Amin = \"17\"",
         "line 11 is a row of A, Z = \"     16     8\" where this run computes A = 17, Z = 8"},
        {"fewer nuclei", kRun, {"--set", "KR", "--z", "8:8", "--a", "16:17"},
         "computed with Amax = \"19\" where this run has Amax = \"17\"", "holds more rows than this run"},
        {"surface scan asked for now", kRun, {"--set", "KR", "--z", "8:8", "--a", "16:19", "--pes"},
         "computed with surface scan = \"no\" where this run has surface scan = \"yes\"",
         "PES.DAT: cannot be resumed: it is missing while EMASS.DAT holds 4 rows"},
        {"another mass table", kRun, {"--set", "KR", "--z", "8:8", "--a", "16:19", "--mass-table", "other.dat"},
         "computed with mass table SHA-256 = ",
         "(A = 16, Z = 8) has Eexp, Mexp = \"   -127.6197     -4.7370\" where this run's mass table gives \""
         "   -127.6187     -4.7360\""},
    };
    for (const auto& c : cases) {
      for (const bool sideFile : {true, false}) {
        RunFolder folder;
        folder.write("a.kr", userKr);
        folder.write("b.kr", otherKr);
        folder.write("other.dat", "16 8 -4.736\n17 8 -0.809\n18 8 -0.782\n19 8 3.334\n");
        const auto inFolder = [&folder](std::vector<std::string> args) {
            for (std::string& a : args) {
                if (a.size() > 3 && a.find(".kr") == 1) a = (folder / a).string();
                if (a == "other.dat") a = (folder / a).string();
            }
            std::vector<std::string> full = runArgs(folder, {});
            full.insert(full.begin(), args.begin(), args.end());
            // A later --mass-table is refused as given twice: keep the case's own.
            if (std::count(full.begin(), full.end(), "--mass-table") > 1) {
                const auto last = std::find(full.begin() + static_cast<long>(args.size()), full.end(), "--mass-table");
                full.erase(last, last + 2);
            }
            return full;
        };
        ASSERT_EQ(runCommand(inFolder(c.first), cheapMethods()).status, 0) << c.name;
        if (!sideFile) std::filesystem::remove(folder / "EMASS.SETTINGS");
        const std::string before = folder.read("EMASS.DAT");
        std::vector<std::string> second = inFolder(c.second);
        second.push_back("--resume");
        const CommandOutcome o = runCommand(second, cheapMethods());
        EXPECT_EQ(o.status, emass::kExitReadError) << c.name;
        EXPECT_NE(o.errors.find("cannot be resumed"), std::string::npos) << c.name << ": " << o.errors;
        EXPECT_NE(o.errors.find(sideFile ? c.sideSays : c.says), std::string::npos) << c.name << ": " << o.errors;
        EXPECT_NE(o.errors.find("run without --resume to start afresh"), std::string::npos) << c.name;
        EXPECT_EQ(o.errors.find("warning: ") != std::string::npos, !sideFile) << c.name << ": " << o.errors;
        EXPECT_EQ(folder.read("EMASS.DAT"), before) << c.name;
        EXPECT_EQ(o.console, "") << c.name;
      }
    }
}

}  // namespace

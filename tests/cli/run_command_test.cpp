// `emass run` in process: its options, and its files and console against
// the dialogue's with the same answers.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_command.hpp"
#include "cli/run_options.hpp"
#include "core/errors.hpp"
#include "program/console_records.hpp"
#include "program/run_setting_fields.hpp"
#include "runtime/run_record.hpp"
#include "program/surface_scan.hpp"
#include "search/shape_search.hpp"
#include "support/run_support.hpp"

namespace {

using emass::RunOptions;
using emass::testing::cheapMethods;
using emass::testing::CommandOutcome;
using emass::testing::linesOf;
using emass::testing::RunFolder;
using emass::testing::runArgs;
using emass::testing::runCommand;
using emass::testing::runDialogueIn;
using emass::testing::withoutPrompts;

// Two reads, of nine and of six values, each spread over two lines (5 + 4 and 4 + 2). A read goes
// on over line ends until it has its values, and the words behind the last value of each are
// passed over.
const std::string kInputKr =
    "-15.5840566253  18.2358873547  0.7172977317  29.2875677746  1.4492263274\n"
    "-5.5108149595   0.0086176512  -0.4729830754   0.7273623876   av as ac csym kappa apair g1 g2 c1\n"
    "-47.4783721388  1.3840356614   0.7842029057  26.3162915525\n"
    "0.0  1                                                       V0 R0 A0 Xlam0 ZCOUL IMIRR\n";

TEST(RunOptions, EveryOptionAndItsForms) {
    // Mixes the two forms, "--name value" and "--name=value". Values that begin with a dash, such
    // as "-table", are not mistaken for options, a range may be split by a comma or a colon, and a
    // bound may be written as 1.1e2, which is 110.
    const RunOptions o = emass::parseRunOptions({"--set", "USER", "--input-kr=-my params.kr", "--ndim", "4", "--pes",
                                                 "--z", "50,50", "--a=100:1.1e2", "--mass-table", "-table",
                                                 "--output-dir", "out dir", "--jobs", "3", "--quiet", "--resume",
                                                 "--estimates", "--starts", "all"});
    // The number the dialogue takes as its first answer: 0 for KR, 1 for KR* and 2 for USER.
    EXPECT_EQ(o.KEY, 2);
    EXPECT_EQ(o.inputKr, "-my params.kr");
    EXPECT_EQ(o.NDIM, 4);
    EXPECT_TRUE(o.pesScan);
    EXPECT_EQ(o.Zmin, 50);
    EXPECT_EQ(o.Zmax, 50);
    EXPECT_EQ(o.Amin, 100);
    EXPECT_EQ(o.Amax, 110);
    EXPECT_EQ(o.massTable, "-table");  // a value is taken as it stands
    EXPECT_EQ(o.outputDir, "out dir");
    EXPECT_EQ(o.jobs, 3);
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.resume);
    EXPECT_TRUE(o.estimates);
    EXPECT_EQ(o.starts, emass::StartingShapeSet::All);
    // Both sets accept the smaller choice of starting shapes without --ndim, which is refused for
    // them; USER accepts it for NDIM 2 and 3 only.
    for (const char* set : {"KR", "KR*"}) {
        EXPECT_EQ(emass::parseRunOptions({"--set", set, "--z", "8:9", "--starts=spherical+negative-beta4"}).starts,
                  emass::StartingShapeSet::SphericalAndNegativeBeta4);
    }

    // Only what is required: a set and a range of several proton numbers. The checks that follow
    // fix the defaults, and "-1:120" shows that a negative bound is a value and not an option.
    const RunOptions d = emass::parseRunOptions({"--z", "-1:120", "--set", "KR*"});
    EXPECT_EQ(d.KEY, 1);
    EXPECT_EQ(d.Zmin, -1);
    EXPECT_EQ(d.Zmax, 120);
    // Amin stays without a value when --a is not given, so "no mass range" can be told from a
    // range that begins at 0.
    EXPECT_FALSE(d.Amin);
    EXPECT_EQ(d.massTable, "AME2003.dat");
    EXPECT_EQ(d.outputDir, ".");
    EXPECT_EQ(d.jobs, 0);  // not given: the number of cores
    EXPECT_FALSE(d.pesScan || d.quiet || d.resume || d.estimates);
    EXPECT_EQ(d.starts, emass::StartingShapeSet::All);
    EXPECT_FALSE(d.pairing.enabled());
    const RunOptions p = emass::parseRunOptions({"--set", "KR*", "--z", "8:9", "--pairing", "lipkin-nogami",
                                                 "--pairing-gap=5.5"});
    EXPECT_EQ(p.pairing.method, emass::PairingMethod::LipkinNogami);
    EXPECT_EQ(p.pairing.gapConstant, 5.5);
    // Without --pairing-gap the constant is 4.8; the case before shows that a given value replaces
    // it.
    EXPECT_EQ(emass::parseRunOptions({"--set", "KR", "--z", "8:9", "--pairing", "bcs"}).pairing.gapConstant, 4.8);
    // A single proton number the loop passes over needs no mass range.
    EXPECT_NO_THROW(emass::parseRunOptions({"--set", "KR", "--z", "5:5"}));
    // Help is accepted alone, although --set and --z are required otherwise.
    EXPECT_TRUE(emass::parseRunOptions({"--help"}).help);
}

TEST(RunOptions, RefusesWhatTheRunCannotUse) {
    // Each list breaks one rule and keeps to the others where it can, so that the message belongs
    // to that rule. The messages use the names --Z and --A even where the argument was --z or --a,
    // as in "--Z is given twice (also as --z)".
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--z", "8:8", "--a", "16:16"}, "--set KR|'KR*'|USER is needed"},
        {{"--set", "KR3", "--z", "8:9"}, "--set takes KR, KR* or USER"},
        {{"--set", "KR"}, "--Z ZMIN:ZMAX is needed"},
        {{"--set", "KR", "--z", "8"}, "--z takes MIN:MAX"},
        {{"--set", "KR", "--z", "8.5:9"}, "not a whole number"},
        {{"--set", "KR", "--z", "x:9"}, "is not a number"},
        {{"--set", "KR", "--z", "8:200000"}, "out of range"},
        {{"--set", "KR", "--z", "8:8"}, "--A AMIN:AMAX is needed"},
        {{"--set", "KR", "--z", "8:9", "--Z", "8:9"}, "--Z is given twice (also as --z)"},
        {{"--set", "KR", "--Z=8:9", "--jobs", "0x2"}, "--jobs takes a whole number from 1 to 4096, not \"0x2\""},
        {{"--set", "KR", "--Z=8:9", "--", "--pes"}, "unexpected argument \"--pes\""},
        {{"--set", "KR", "--z", "8:9", "--a", "16:17"}, "--a is for a single proton number"},
        {{"--set", "KR", "--z", "50:50", "--a", "40:100"}, "AMIN 40 is below Z = 50"},
        {{"--set", "KR", "--z", "8:9", "--ndim", "2"}, "--ndim is for --set USER only"},
        {{"--set", "KR*", "--z", "8:9", "--input-kr", "x"}, "--input-kr is for --set USER only"},
        {{"--set", "USER", "--z", "8:9"}, "--set USER needs --ndim"},
        {{"--set", "USER", "--z", "8:9", "--ndim", "5"}, "--ndim takes a whole number from 1 to 4"},
        {{"--set", "KR", "--z", "8:9", "--jobs", "0"}, "--jobs takes a whole number from 1"},
        {{"--set", "KR", "--z", "8:9", "--jobs", "two"}, "--jobs takes a whole number"},
        {{"--set", "KR", "--z", "8:9", "--zz", "1"}, "unknown option \"--zz\""},
        {{"--set", "KR", "--z", "8:9", "extra"}, "unexpected argument \"extra\""},
        {{"--set", "KR", "--z", "8:9", "--pes=1"}, "--pes takes no value"},
        {{"--set", "KR", "--z", "8:9", "--output-dir"}, "--output-dir needs a value"},
        {{"--set", "KR", "--z", "8:9", "--output-dir", ""}, "needs a value, not an empty text"},
        {{"--set", "KR", "--z", "8:9", "--set", "KR*"}, "--set is given twice"},
        {{"--set", "KR", "--z", "8:9", "--starts", "3"}, "--starts takes all or spherical+negative-beta4, not \"3\""},
        {{"--set", "USER", "--ndim", "4", "--z", "8:9", "--starts", "spherical+negative-beta4"},
         "--starts spherical+negative-beta4 is for NDIM 2 and 3 only"},
        {{"--set", "KR", "--z", "8:9", "--pairing", "hfb"}, "--pairing takes bcs, lipkin-nogami or none, not \"hfb\""},
        {{"--set", "KR", "--z", "8:9", "--pairing-gap", "4"}, "--pairing-gap is for --pairing bcs or lipkin-nogami"},
        {{"--set", "KR", "--z", "8:9", "--pairing", "bcs", "--pairing-gap", "x"}, "--pairing-gap: \"x\" is not a number"},
        {{"--set", "KR", "--z", "8:9", "--pairing", "bcs", "--pairing-gap", "0"}, "--pairing-gap: 0 MeV is outside"},
    };
    for (const auto& c : cases) {
        try {
            emass::parseRunOptions(c.args);
            // Reached only if the parser accepted the arguments. ADD_FAILURE records the failure
            // without throwing, so the handler below cannot swallow it and the remaining cases
            // still run.
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const emass::RunUsageError& e) {
            // Only RunUsageError is caught: another type of exception leaves the loop and fails
            // the test, so a refusal has to be reported as a usage error.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Through the command: status, message and usage on the error stream, no file made.
    RunFolder folder;
    // A single proton number that is computed, without its mass range. The same refusal is now
    // seen from outside, as a status, a message and the usage text.
    const CommandOutcome o = runCommand(runArgs(folder, {"--set", "KR", "--z", "8:8"}), cheapMethods());
    EXPECT_EQ(o.status, emass::kExitUsage);
    EXPECT_EQ(o.console, "");
    EXPECT_NE(o.errors.find("emass run: --A AMIN:AMAX is needed"), std::string::npos);
    EXPECT_NE(o.errors.find("usage: emass run"), std::string::npos);
    EXPECT_FALSE(folder.exists("EMASS.DAT"));
}

TEST(RunOptions, HelpNamesEveryOption) {
    const CommandOutcome o = runCommand({"--help"}, cheapMethods());
    EXPECT_EQ(o.status, 0);
    for (const char* option : {"--set", "--input-kr", "--ndim", "--pes", "--Z", "--A", "--reference",
                               "--output-dir", "--jobs", "--quiet", "--resume", "--version", "--starts",
                               "--pairing", "--pairing-gap"}) {
        // The blanks are part of the search. Without the one at the end "--pairing" would be found
        // in "--pairing-gap", and its own entry could disappear from the help unnoticed.
        EXPECT_NE(o.console.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
}

// Every recorded field that an option gives reaches the settings of the run
// and its settings file, and every option the table of the settings names is
// one of `emass run`.
TEST(RunOptions, EverySettingOfAnOptionReachesTheRun) {
    RunFolder folder;
    // Read by the USER case only, which names it with --input-kr.
    folder.write("INPUT.KR", kInputKr);
    // The arguments to add, the option they stand for, and the line they must leave in the
    // settings file.
    struct Case {
        std::vector<std::string> args;  // after --Z 8:8 --A 16:17
        std::string option, line;
    };
    // The cases for --Z and --A add no more than the set, as the common arguments already give
    // both ranges; they look for the upper bounds, 8 and 17.
    const std::vector<Case> cases = {
        {{"--set", "KR*"}, "--set", "set = KR*"},
        {{"--set", "USER", "--input-kr", (folder / "INPUT.KR").string(), "--ndim", "1"}, "--ndim", "NDIM = 1"},
        {{"--set", "KR", "--pes"}, "--pes", "surface scan = yes"},
        {{"--set", "KR", "--starts", "spherical+negative-beta4"}, "--starts", "starting shapes = spherical+negative-beta4"},
        {{"--set", "KR", "--pairing", "bcs"}, "--pairing", "pairing = bcs"},
        {{"--set", "KR", "--pairing", "bcs", "--pairing-gap", "3.5"}, "--pairing-gap", "pairing gap constant = 3.5"},
        {{"--set", "KR"}, "--Z", "Zmax = 8"},
        {{"--set", "KR"}, "--A", "Amax = 17"},
    };
    // Ties three lists together: the recorded fields, the options of the command and the cases
    // above. An option named by a field must exist, and a recorded one needs a case here, so a new
    // recorded setting with an option fails this test until a case is added.
    for (const emass::RunSettingField& f : emass::kRunSettingFields) {
        if (f.option.empty()) continue;
        bool known = false;
        for (const emass::cli::OptionSpec& o : emass::runOptionTable()) known = known || o.name == f.option;
        EXPECT_TRUE(known) << f.option;
        // A field that is not written to the settings file still has to name a real option, but it
        // has no line to look for, so no case is asked of it.
        if (f.form == emass::SettingForm::Unrecorded) continue;
        bool covered = false;
        for (const Case& c : cases) covered = covered || c.option == f.option;
        EXPECT_TRUE(covered) << "no case for " << f.option;
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--Z", "8:8", "--A", "16:17"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string record =
            emass::runRecordText(emass::settingsFromOptions(emass::parseRunOptions(args)), "t", "d");
        // The line ends on both sides make this a match of a whole line: "NDIM = 1" is not found
        // in "NDIM = 12", nor "pairing = bcs" at the end of a longer name.
        EXPECT_NE(record.find("\n" + c.line + "\n"), std::string::npos) << c.option;
    }
}

// The same answers to the dialogue and as options: the same files, the same
// console without the prompts, the same exit status.
TEST(RunCommand, FilesAndConsoleAreThoseOfTheDialogue) {
    // Each case says the same thing twice. The answers are the set, the surface file (1 for
    // --pes), NDIM for USER only, the range of Z, and the range of A for a single Z only. Hence
    // "2\n0\n4\n8 8\n17 16\n" goes with --ndim 4, and its falling range of A has to be treated
    // alike by both.
    const struct {
        const char* name;
        std::string answers;
        std::vector<std::string> options;
    } cases[] = {
        {"KR, one Z, two A", "0\n0\n8 8\n16 17\n", {"--set", "KR", "--z", "8:8", "--a", "16:17"}},
        {"KR*, two Z", "1\n0\n6 7\n", {"--set", "KR*", "--z", "6:7"}},
        {"USER NDIM 1", "2\n0\n1\n8 8\n16 16\n", {"--set", "USER", "--ndim", "1", "--z", "8:8", "--a", "16:16"}},
        {"USER NDIM 4", "2\n0\n4\n8 8\n17 16\n", {"--set", "USER", "--ndim", "4", "--z", "8:8", "--a", "17:16"}},
        {"KR, mass-table mode", "0\n0\n-8 8\n", {"--set", "KR", "--z", "-8:8"}},
        {"KR*, nothing computed", "1\n0\n3 5\n", {"--set", "KR*", "--z", "3:5"}},
        {"KR with the surface file", "0\n1\n9 9\n19 19\n", {"--set", "KR", "--pes", "--z", "9:9", "--a", "19:19"}},
    };
    for (const auto& c : cases) {
        RunFolder dialogue, run;
        dialogue.linkStandardMassTable();
        dialogue.write("INPUT.KR", kInputKr);
        run.write("INPUT.KR", kInputKr);
        std::vector<std::string> args = runArgs(run, c.options);
        args.insert(args.end(), {"--input-kr", (run / "INPUT.KR").string()});
        // --input-kr is refused for the sets KR and KR*, so the two arguments just added are taken
        // off again. The test reads the set from options[1], so each case has to begin with --set
        // and its value.
        if (c.options[1] != "USER") args.resize(args.size() - 2);

        // Both sides get the same methods, so a difference can come only from the way the run was
        // started.
        const CommandOutcome d = runDialogueIn(dialogue, c.answers, cheapMethods());
        const CommandOutcome r = runCommand(args, cheapMethods());
        EXPECT_EQ(d.status, 0) << c.name << d.errors;
        EXPECT_EQ(r.status, 0) << c.name << r.errors;
        // A range without a nucleus is said by both, in the same words.
        const std::string dialogueNote = d.errors.empty() ? "" : "emass run:" + d.errors.substr(6);
        EXPECT_EQ(r.errors, dialogueNote) << c.name;
        EXPECT_EQ(r.console, withoutPrompts(d.console)) << c.name;
        EXPECT_EQ(run.read("EMASS.DAT"), dialogue.read("EMASS.DAT")) << c.name;
        // Existence is compared on its own, so a PES.DAT made on one side only shows here whatever
        // read gives for a missing file.
        EXPECT_EQ(run.exists("PES.DAT"), dialogue.exists("PES.DAT")) << c.name;
        EXPECT_EQ(run.read("PES.DAT"), dialogue.read("PES.DAT")) << c.name;
        // Guards the comparisons above, which two empty tables would pass as well.
        EXPECT_GT(linesOf(run.read("EMASS.DAT")).size(), 8u) << c.name;
    }
}

// --quiet leaves out exactly what the searches write (their trace lines and
// search lines) and the trace lines of the surface scan; the summaries, the
// surface's mean energies and the records of the microscopic part stay, and
// the files are the same.
TEST(RunCommand, QuietLeavesOutTraceAndSearchLinesOnly) {
    // The searches and the scan run in several threads.
    std::mutex mutex;
    std::vector<std::string> searchTexts;  // guarded by the mutex
    emass::NucleusMethods recording = cheapMethods();
    // Runs the real search but puts a list of its own in place of the trace, so that the events of
    // this one search can be told from those of searches running at the same time.
    recording.search = [&](emass::EnergyContext& ctx, emass::ShapeVector& shape) {
        emass::EventList own;
        emass::EventSink* const trace = ctx.trace;
        ctx.trace = &own;
        const emass::SearchResult r = emass::searchShape(ctx, shape);
        ctx.trace = trace;
        // The events go on to the sink they were meant for, in their order, so the console of the
        // run is the same as without the recording.
        own.passTo(*trace);
        std::string text;
        for (const emass::CalculationEvent& e : own.events) text += emass::consoleRecord(e);
        // Only the shared list needs the lock; the events and the text belong to this call. The
        // texts are stored in the order in which the searches finish, which may differ between
        // runs, so the check below looks them up by content.
        std::lock_guard<std::mutex> lock(mutex);
        searchTexts.push_back(text);
        return r;
    };
    // A record of the microscopic part at the first shape of the searches
    // and at the first point of the scan, on every call there.
    const auto cheap = cheapMethods().microscopic;
    // Taken from the grid itself, so that the exact comparison of the coordinates below holds
    // without a tolerance.
    const emass::SurfaceGridPoint firstPoint = emass::surfaceGrid().front();
    // One fixed record for every call that writes one, so that its lines can be counted on the
    // console by comparing text.
    const emass::ShellCorrectionNotConverged record{0, 7, -8.5f, 8.0f};  // one line
    const std::string recordText = emass::consoleRecord(record);
    // The program asks for a function for each sink it passes in. The function keeps a reference
    // to that sink, so it must not be used after the sink is gone; everything else it needs is
    // held by value.
    recording.microscopic = [cheap, firstPoint, record](emass::EventSink& records) {
        return emass::MicroscopicFunction([&records, firstPoint, record, f = cheap(records)](const emass::MicroscopicRequest& r) {
            const bool first = r.beta2 == 0.0 && r.beta4 == 0.0;
            const bool scanStart = r.beta2 == firstPoint.x1 && r.beta4 == firstPoint.x2;
            // The record is written for requests of kind 0 at either of the two shapes and is
            // followed by the cheap result, so it adds lines to the console without changing an
            // energy.
            if (r.kind == 0 && (first || scanStart)) records.note(record);
            return f(r);
        });
    };

    RunFolder full, quiet;
    const std::vector<std::string> answers = {"--set", "KR*", "--pes", "--z", "8:8", "--a", "16:17"};
    const CommandOutcome f = runCommand(runArgs(full, answers), recording);
    // Taken before the second run, which adds its own texts to the same list. Only the first
    // entries, up to this count, belong to the console of the full run.
    const std::size_t searches = searchTexts.size();
    std::vector<std::string> q = runArgs(quiet, answers);
    q.push_back("--quiet");
    const CommandOutcome o = runCommand(q, recording);
    ASSERT_EQ(f.status, 0) << f.errors;
    ASSERT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(quiet.read("EMASS.DAT"), full.read("EMASS.DAT"));
    EXPECT_EQ(quiet.read("PES.DAT"), full.read("PES.DAT"));

    // The expected quiet console is made from the full one: first each search's text is cut out,
    // then the trace lines of the scan are dropped.
    std::string expected = f.console;
    for (std::size_t i = 0; i < searches; ++i) {
        const std::size_t at = expected.find(searchTexts[i]);
        ASSERT_NE(at, std::string::npos);
        // Removes one occurrence for each search. Two searches with equal texts therefore take out
        // two copies, and it does not matter which copy goes first.
        expected.erase(at, searchTexts[i].size());
    }
    std::string kept;
    for (const std::string& line : linesOf(expected)) {
        // The lines of the searches are already gone, so what still begins with the mass number
        // and the proton number in this form comes from the scan. The prefixes are written for A =
        // 16 and 17 with Z = 8 and must follow the range given above.
        const bool trace = line.rfind("    16.    8.", 0) == 0 || line.rfind("    17.    8.", 0) == 0;
        if (!trace) kept += line + "\n";
    }
    EXPECT_EQ(o.console, kept);
    // Per nucleus: the summary, the mean energy and the microscopic records
    // (of the searches and of the scan), which stay.
    std::size_t records = 0;
    // The comparison yields 0 or 1, which is added to the count. linesOf gives the lines without
    // their ends, so the end is put back before comparing with the record.
    for (const std::string& line : linesOf(o.console)) records += line + "\n" == recordText;
    // At least two records for each of the two nuclei. Without this bound the test could pass with
    // no record written at all, and would then say nothing about whether --quiet keeps them.
    EXPECT_GE(records, 2u * 2u);
    // Apart from the records, four lines are left for each nucleus, eight in all; a trace or
    // search line that slipped through would raise the number.
    EXPECT_EQ(linesOf(o.console).size(), 2u * 4u + records);
    // Five searches for each of the two nuclei. This also shows that the recording method was
    // really the one used, since otherwise nothing would have been cut out above.
    EXPECT_EQ(searches, 2u * 5u);
}

// A stop in a search of the third nucleus, and one in the surface scan of
// the second (after its row): the console and the files of the dialogue, the
// nucleus named on the error stream.
TEST(RunCommand, StopEndsTheRunAsInTheDialogue) {
    // Stops at A = 18, the third nucleus of 16 to 19, after 16 and 17 are complete. The event
    // noted before the throw has to reach the console in both runs, ahead of the stop text.
    emass::NucleusMethods inSearch = cheapMethods();
    inSearch.search = [](emass::EnergyContext& ctx, emass::ShapeVector& shape) {
        if (ctx.A == 18) {
            ctx.trace->note(emass::BisectionOutOfRange{});  // the explanation of the stop
            throw emass::StopError("NDMAX");
        }
        return emass::searchShape(ctx, shape);
    };
    emass::NucleusMethods inScan = cheapMethods();
    // Stops A = 17 at the first request with beta2 above 0.35. The expected two rows hold only if
    // the searches of that nucleus stay at or below this value and the scan goes beyond it; a
    // search that crossed it would stop the run one row earlier.
    inScan.microscopic = [cheap = cheapMethods().microscopic](emass::EventSink& records) {
        return emass::MicroscopicFunction([f = cheap(records)](const emass::MicroscopicRequest& r) {
            if (r.A == 17 && r.beta2 > 0.35) throw emass::StopError("RSURNEGA");
            return f(r);
        });
    };
    // Two rows in both cases, for different reasons: the first run stops before the row of A = 18,
    // the second after the row of A = 17, which is written before the surface of that nucleus is
    // complete.
    const struct {
        const emass::NucleusMethods* methods;
        bool pes;
        const char* stopText;
        const char* named;
        std::size_t rows;
    } cases[] = {{&inSearch, false, "NDMAX", "A = 18, Z = 8 stopped with NDMAX", 2},
                 {&inScan, true, "RSURNEGA", "A = 17, Z = 8 stopped with RSURNEGA", 2}};
    for (const auto& c : cases) {
        RunFolder dialogue, run;
        dialogue.linkStandardMassTable();
        const CommandOutcome d = runDialogueIn(dialogue, c.pes ? "0\n1\n8 8\n16 19\n" : "0\n0\n8 8\n16 19\n", *c.methods);
        std::vector<std::string> args = runArgs(run, {"--set", "KR", "--z", "8:8", "--a", "16:19"});
        if (c.pes) args.push_back("--pes");
        const CommandOutcome r = runCommand(args, *c.methods);
        EXPECT_EQ(d.status, emass::kExitStop);
        EXPECT_EQ(r.status, emass::kExitStop);
        EXPECT_EQ(r.console, withoutPrompts(d.console));
        // The stop text has to be the very end of the console. The length taken off is that of the
        // text plus 2, for the blank before it and the line end after it.
        EXPECT_EQ(r.console.substr(r.console.size() - std::string(c.stopText).size() - 2),
                  std::string(" ") + c.stopText + "\n");
        EXPECT_EQ(run.read("EMASS.DAT"), dialogue.read("EMASS.DAT"));
        EXPECT_EQ(run.read("PES.DAT"), dialogue.read("PES.DAT"));
        EXPECT_EQ(linesOf(run.read("EMASS.DAT")).size(), 10u + c.rows);  // header of 10 lines
        EXPECT_NE(r.errors.find(c.named), std::string::npos) << r.errors;
    }
    // The scan stopped inside the second block, after rows of it were written.
    RunFolder run;
    // Repeated in a fresh folder so that the length of PES.DAT can be checked on its own; the loop
    // above compares the two files but would accept any length they share.
    runCommand(runArgs(run, {"--set", "KR", "--pes", "--z", "8:8", "--a", "16:19"}), inScan);
    const std::size_t pesLines = linesOf(run.read("PES.DAT")).size();
    // A complete block counts as 633 lines here. More than 637 lines means that the first block is
    // whole and the second has gone past its first four lines, and fewer than 1266 that the second
    // is not complete.
    EXPECT_GT(pesLines, 633u + 4u);
    EXPECT_LT(pesLines, 2u * 633u);
}

// A mass table with a damaged record after the records the run needs: the
// dialogue and the run refuse it before anything is computed or written.
TEST(RunCommand, DamagedMassTableRefusedBeforeAnyRow) {
    // The fourth line is the only bad one and belongs to a nucleus outside the range asked for, so
    // a reader that stopped once it had found its nuclei would not notice it.
    const std::string table = "16 8 -4.737\n17 8 -0.809\n1 1 7.289\n1 1 x\n";
    RunFolder dialogue, run;
    dialogue.write("AME2003.dat", table);
    // A name with blanks, which the message has to give back unbroken.
    run.write("table with blanks.dat", table);
    const CommandOutcome d = runDialogueIn(dialogue, "0\n0\n8 8\n16 19\n", cheapMethods());
    const CommandOutcome r = runCommand({"--set", "KR", "--z", "8:8", "--a", "16:19", "--mass-table",
                                         (run / "table with blanks.dat").string(), "--output-dir",
                                         run.path().string()},
                                        cheapMethods());
    EXPECT_EQ(d.status, emass::kExitReadError);
    EXPECT_EQ(r.status, emass::kExitReadError);
    // The dialogue has printed no prompt yet, so the table is checked before the first question
    // and the answers are never used.
    EXPECT_EQ(d.console, "");
    EXPECT_EQ(r.console, "");
    EXPECT_FALSE(dialogue.exists("EMASS.DAT"));
    EXPECT_FALSE(run.exists("EMASS.DAT"));
    EXPECT_NE(d.errors.find("AME2003.dat: line 4: \"x\" is not a number"), std::string::npos) << d.errors;
    EXPECT_NE(r.errors.find("table with blanks.dat: line 4: \"x\" is not a number"), std::string::npos) << r.errors;
}

// The mass-table run over an evaluation file: the measured nuclei, and the
// estimated ones too with --estimates; the experimental columns in MeV.
TEST(RunCommand, MassTableRunOverAnEvaluationFile) {
    // A line of column formats, two measured nuclei and one estimated one. The estimated values
    // carry "#" where the measured ones have a decimal point, as in 52080#, and that mark decides
    // whether --estimates is needed.
    const std::string table =
        "   format    :  a1,i3,i5,i5,i5,1x,a3,a4,1x,f14.6,f12.6,f13.5,1x,f10.5,1x,a2,f13.5,f11.5,1x,i3,1x,f13.6,f12.6\n"
        "   0    8    8   16 O         -4737.00217     0.00030    7976.2072     0.0002  B- -15412.1840     5.3642   15 994914.61926     0.00032\n"
        "   1    9    8   17 O          -808.76421     0.00064    7750.7291     0.0002  B-  -2760.4655     0.2479   16 999131.75595     0.00069\n"
        "0 12   20    8   28 O     x   52080#        699#         5988#        25#      B-  18676#       709#       28 055910#        750#\n"
        ;
    RunFolder measured, estimated;
    measured.write("mass.mas20", table);
    // Both runs read the table in the measured folder and differ only in the output folder. The
    // negative lower bound in "-8:8" asks for the nuclei of the table, which is why no range of A
    // is given.
    const auto args = [&](const RunFolder& f) {
        return std::vector<std::string>{"--set", "KR", "--z", "-8:8", "--mass-table",
                                        (measured / "mass.mas20").string(), "--output-dir", f.path().string(),
                                        "--quiet"};
    };
    std::vector<std::string> withEstimates = args(estimated);
    withEstimates.push_back("--estimates");
    ASSERT_EQ(runCommand(args(measured), cheapMethods()).status, 0);
    ASSERT_EQ(runCommand(withEstimates, cheapMethods()).status, 0);
    const std::vector<std::string> rows = emass::testing::linesOf(measured.read("EMASS.DAT"));
    const std::vector<std::string> all = emass::testing::linesOf(estimated.read("EMASS.DAT"));
    // Ten header lines, then 16O and 17O; with the estimates 28O is added as a third row.
    ASSERT_EQ(rows.size(), 10u + 2u);
    ASSERT_EQ(all.size(), 10u + 3u);
    // Mexp of 16O: -4737.00217 keV.
    EXPECT_EQ(rows[10].substr(0, 13), "     16     8");
    // A row begins with one blank and two integers of six columns, 13 characters in all, and goes
    // on in columns of 12. The sixth value therefore begins at 13 + 5 * 12 = 73. The table gives
    // keV, so -4737.00217 becomes -4.7370.
    EXPECT_EQ(rows[10].substr(13 + 5 * 12, 12), "     -4.7370");
    EXPECT_EQ(all[12].substr(0, 13), "     28     8");
    // 52080# keV becomes 52.0800: the mark is not part of the number, and the estimated value
    // takes the same column as a measured one.
    EXPECT_EQ(all[12].substr(13 + 5 * 12, 12), "     52.0800");
}

TEST(RunCommand, MissingInputsAndOutputFolder) {
    RunFolder run;
    // The set USER cannot run without its parameters, so a missing file ends the run as a read
    // error that names the file, and not as a usage error.
    const CommandOutcome noKr = runCommand(
        runArgs(run, {"--set", "USER", "--ndim", "2", "--z", "8:9", "--input-kr", (run / "none.kr").string()}),
        cheapMethods());
    EXPECT_EQ(noKr.status, emass::kExitReadError);
    EXPECT_NE(noKr.errors.find("none.kr"), std::string::npos);
    // A folder given as the parameter file is named as one, as the dialogue names it.
    const CommandOutcome dirKr = runCommand(
        runArgs(run, {"--set", "USER", "--ndim", "2", "--z", "8:9", "--input-kr", run.path().string()}),
        cheapMethods());
    EXPECT_EQ(dirKr.status, emass::kExitReadError);
    EXPECT_NE(dirKr.errors.find(run.path().string() + ": is a directory, not the parameter file of the set USER"),
              std::string::npos)
        << dirKr.errors;
    // KR needs no parameter file, which leaves the mass table as the only input that can fail.
    const CommandOutcome noTable =
        runCommand({"--set", "KR", "--z", "8:9", "--mass-table", (run / "none.dat").string(), "--output-dir",
                    run.path().string()},
                   cheapMethods());
    EXPECT_EQ(noTable.status, emass::kExitReadError);
    EXPECT_FALSE(run.exists("EMASS.DAT"));  // nothing is written before the inputs are read
    // A missing output folder is made, its missing parents too; a part that
    // is a file is named.
    const CommandOutcome newDir = runCommand({"--set", "KR", "--z", "8:8", "--a", "16:16", "--mass-table",
                                              EMASS_MASS_TABLE_PATH, "--output-dir", (run / "no/such").string()},
                                             cheapMethods());
    EXPECT_EQ(newDir.status, 0) << newDir.errors;
    // Neither "no" nor "no/such" existed before, so both levels had to be made for the table to be
    // there.
    EXPECT_TRUE(run.exists("no/such/EMASS.DAT"));
    // A regular file where the output path needs a folder. "plain/sub" cannot be made, and the
    // message has to name "plain", the part that is in the way, and not the whole path.
    run.write("plain", "a file\n");
    const CommandOutcome underFile = runCommand({"--set", "KR", "--z", "8:9", "--mass-table", EMASS_MASS_TABLE_PATH,
                                                 "--output-dir", (run / "plain/sub").string()},
                                                cheapMethods());
    // A write error and not a usage error, as the option itself was well formed and only the place
    // it names cannot be used.
    EXPECT_EQ(underFile.status, emass::kExitWriteError);
    EXPECT_NE(underFile.errors.find("plain: is not a folder (--output-dir)"), std::string::npos) << underFile.errors;
}

}  // namespace

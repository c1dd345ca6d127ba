/*
 * Compares the masses of one or more result files with experiment and writes the accuracy as text
 * or JSON. The command callback loads the peer tables, reads and merges the result files, chooses
 * the experiment and checks that the tables overlap before analysis::computeStats makes the
 * report. That report and a list of notes then go to one of two writers, which find the figures of
 * a quantity by the numeric value of its Compared enumerator. Writing starts only after the inputs
 * are read and the report is computed, so a reading error raised here leaves no partial report.
 */
#include "cli/stats_command.hpp"

#include <cstdio>

#include "analysis/stats.hpp"
#include "cli/command_line.hpp"
#include "cli/command_support.hpp"
#include "core/errors.hpp"
#include "core/model_constants.hpp"
#include "correction/corrected_table.hpp"
#include "io/message_text.hpp"
#include "io/text.hpp"
#include "program/mass_table.hpp"

namespace emass {
namespace {

using analysis::Compared;
using analysis::formatNumber;
using analysis::jsonString;
using analysis::OutputFormat;

// The region limits and the rms and sd conventions are stated here as plain text, and partly again
// in the notes of runStatsCommand, so a change in the analysis has to be carried into both.
constexpr const char* kUsage =
    "usage: emass stats EMASS.DAT... [--reference TABLE] [--estimates] [--known TABLE]\n"
    "                   [--peer NAME=FILE]... [--json]\n"
    "\n"
    "The accuracy of a result table (or of a chart computed in parts: several\n"
    "EMASS.DAT of one set, each nucleus in one of them): count, rms, mean and standard deviation of\n"
    "Mth - Mexp and of theory - experiment of S2n and Q-alpha (MeV), for the whole\n"
    "file and by region (A < 60, 60 <= A < 150, A >= 150; even-even, odd-A,\n"
    "odd-odd; spherical |beta2| < 0.05, deformed |beta2| >= 0.15; near closed\n"
    "shells: Z or N within 2 of 8, 20, 28, 50, 82, 126), and the ten worst nuclei.\n"
    "Mth is Eth - 0.7824552 Z + 8.0713984 A; S2n and Q-alpha as emass derive\n"
    "computes them. rms^2 = mean^2 + sd^2 (sd over the n values, not n - 1).\n"
    "A corrected table (the CSV of emass correct --csv) is taken instead of\n"
    "EMASS.DAT: its M_corrected are the theory, its M_exp the default experiment.\n"
    "\n"
    "  --reference TABLE  experimental masses from this mass table (any form emass\n"
    "                     reads; default: the Mexp of the rows of EMASS.DAT whose\n"
    "                     nucleus was in the run's table)\n"
    "  --estimates        take the estimated (#) values of evaluation files too\n"
    "                     (the --reference and --known tables)\n"
    "  --known TABLE      also split the results into the nuclei of this table\n"
    "                     (the one the parameters were fitted to, say) and the\n"
    "                     others\n"
    "  --peer NAME=FILE   another model's mass table (any form emass reads),\n"
    "                     compared on exactly the same nuclei as emass; repeatable\n"
    "  --json             JSON instead of text\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status: 0 done; 2 a file could not be read; 4 the output could not be\n"
    "written; 64 a bad command line; 70 an internal failure (docs/exit-status.md).\n"
    "\n"
    "example: emass stats chart/EMASS.DAT --reference data/mass.mas20 --known data/AME2003.dat\n";

// An empty optional is handed on as it is, so formatNumber decides how a missing value looks in
// each format.
std::string number(const std::optional<double>& v, OutputFormat f) { return formatNumber(v, f == OutputFormat::json ? 6 : 4, f); }

// Aligns to the right unless `left` is set: padded("12", 5) gives three spaces and then 12. A
// string as wide as the column or wider comes back whole, so a long value shifts the rest of its
// line instead of losing digits. The width counts bytes, so a name with multi-byte characters
// looks narrower than its column.
std::string padded(const std::string& s, std::size_t width, bool left = false) {
    if (s.size() >= width) return s;
    return left ? s + std::string(width - s.size(), ' ') : std::string(width - s.size(), ' ') + s;
}

void writeText(std::ostream& out, const analysis::StatsReport& r, const std::vector<std::string>& notes) {
    const OutputFormat f = OutputFormat::text;
    for (const std::string& n : notes) out << "# " << n << '\n';
    for (const analysis::StatsSection& s : r.sections) {
        out << '\n' << s.name << '\n';
        std::string head = padded("region", 26, true);
        for (Compared c : analysis::kCompared) {
            // Each quantity takes 2 + 9 + 3 * 8 = 35 characters after the 26 of the region name.
            // The rows below repeat these widths, so both places must change together.
            head += " |" + padded(std::string(analysis::comparedName(c)) + " n", 9) + padded("rms", 8) +
                    padded("mean", 8) + padded("sd", 8);
        }
        out << head << '\n';
        for (const analysis::RegionSummary& g : s.regions) {
            std::string line = padded(g.region, 26, true);
            for (Compared c : analysis::kCompared) {
                const analysis::Summary& x = g.of[static_cast<std::size_t>(c)];
                line += " |" + padded(std::to_string(x.count), 9) + padded(number(x.rms, f), 8) +
                        padded(number(x.mean, f), 8) + padded(number(x.sd, f), 8);
            }
            out << line << '\n';
        }
    }
    // The seven widths here (5, 5, 5, 9, 12, 12, 10) are repeated in the same order by the row
    // loop; a change to one needs the other.
    out << "\nthe ten worst nuclei (largest |Mth - Mexp|)\n"
        << padded("A", 5) << padded("Z", 5) << padded("N", 5) << padded("beta2", 9) << padded("Mth", 12)
        << padded("Mexp", 12) << padded("Mth-Mexp", 10) << '\n';
    for (const analysis::WorstNucleus& w : r.worst) {
        out << padded(std::to_string(w.A), 5) << padded(std::to_string(w.Z), 5) << padded(std::to_string(w.N), 5)
            << padded(number(w.beta2, f), 9) << padded(number(w.Mth, f), 12) << padded(number(w.Mexp, f), 12)
            << padded(number(w.difference, f), 10) << '\n';
    }
    if (r.models.empty()) return;
    out << "\nmodels on the same nuclei: rms (mean) of theory - experiment\n";
    for (Compared c : analysis::kCompared) {
        const std::size_t ci = static_cast<std::size_t>(c);
        std::string head = padded(analysis::comparedName(c), 26, true) + padded("n", 6);
        for (const std::string& m : r.models) head += padded(m, 18);
        out << head << '\n';
        for (const analysis::PeerRegion& p : r.peers) {
            // There is one count per quantity and region, not one per model, because the models
            // are compared on the same nuclei.
            std::string line = padded(p.region, 26, true) + padded(std::to_string(p.count[ci]), 6);
            for (std::size_t m = 0; m < r.models.size(); ++m) {
                // The inner arrays run parallel to r.models, so index m must mean the same model
                // in the heading and here. The rms and mean are joined first and padded as one
                // cell, which keeps them under the model's name.
                line += padded(number(p.rms[ci][m], f) + " (" + number(p.mean[ci][m], f) + ")", 18);
            }
            out << line << '\n';
        }
    }
}

using JsonLayout = io::text::JsonWriter::Layout;

// Writes one whole object as the value of the key the caller has just written, so it must directly
// follow a key() call. Numbers go to value() as text already formatted, while names go through
// string().
void jsonSummary(io::text::JsonWriter& j, const analysis::Summary& s) {
    const OutputFormat f = OutputFormat::json;
    j.beginObject(JsonLayout::Inline);
    j.key("count").value(std::to_string(s.count));
    j.key("rms").value(number(s.rms, f));
    j.key("mean").value(number(s.mean, f));
    j.key("sd").value(number(s.sd, f));
    j.end();
}

// Every beginObject or beginArray needs its own end(), and end() does not say what it closes, so
// the order of the calls alone carries the nesting. The document is collected in the writer and
// goes to `out` in one piece at the end.
void writeJson(std::ostream& out, const analysis::StatsReport& r, const std::vector<std::string>& notes) {
    const OutputFormat f = OutputFormat::json;
    io::text::JsonWriter j;
    j.beginObject(JsonLayout::Listed);
    j.key("notes").beginArray(JsonLayout::Listed);
    for (const std::string& note : notes) j.string(note);
    j.end();
    j.key("nuclei").value(std::to_string(r.nuclei));
    j.key("sections").beginArray(JsonLayout::Listed);
    for (const analysis::StatsSection& s : r.sections) {
        j.beginObject(JsonLayout::Inline);
        j.key("name").string(s.name);
        j.key("regions").beginArray(JsonLayout::Listed);
        for (const auto& region : s.regions) {
            j.beginObject(JsonLayout::Inline);
            j.key("region").string(region.region);
            for (Compared c : analysis::kCompared) {
                j.key(analysis::comparedName(c));
                jsonSummary(j, region.of[static_cast<std::size_t>(c)]);
            }
            j.end();
        }
        // The first end() closes the regions array, the second the object of the section.
        j.end();
        j.end();
    }
    j.end();
    j.key("worst").beginArray(JsonLayout::Listed);
    for (const analysis::WorstNucleus& w : r.worst) {
        j.beginObject(JsonLayout::Inline);
        j.key("A").value(std::to_string(w.A));
        j.key("Z").value(std::to_string(w.Z));
        j.key("N").value(std::to_string(w.N));
        j.key("beta2").value(number(w.beta2, f));
        j.key("Mth").value(number(w.Mth, f));
        j.key("Mexp").value(number(w.Mexp, f));
        j.key("difference").value(number(w.difference, f));
        j.end();
    }
    j.end();
    // Without models the keys "models" and "same_nuclei" are left out, not written empty, so a
    // consumer has to test for them.
    if (!r.models.empty()) {
        j.key("models").beginArray(JsonLayout::Inline);
        for (const std::string& m : r.models) j.string(m);
        j.end();
        j.key("same_nuclei").beginArray(JsonLayout::Listed);
        for (const analysis::PeerRegion& p : r.peers) {
            j.beginObject(JsonLayout::Inline);
            j.key("region").string(p.region);
            for (Compared c : analysis::kCompared) {
                const std::size_t ci = static_cast<std::size_t>(c);
                j.key(analysis::comparedName(c)).beginObject(JsonLayout::Inline);
                j.key("count").value(std::to_string(p.count[ci]));
                // The rms and mean arrays follow the order of the "models" array; a consumer
                // matches them by position, as no name is repeated here.
                j.key("rms").beginArray(JsonLayout::Inline);
                for (std::size_t m = 0; m < r.models.size(); ++m) j.value(number(p.rms[ci][m], f));
                j.end();
                j.key("mean").beginArray(JsonLayout::Inline);
                for (std::size_t m = 0; m < r.models.size(); ++m) j.value(number(p.mean[ci][m], f));
                j.end();
                // Closes the object of this quantity; the mean array was closed just before, and
                // the region's object is closed after the loop.
                j.end();
            }
            j.end();
        }
        j.end();
    }
    j.end();
    out << j.text();
}

}  // namespace

const char* statsUsageText() { return kUsage; }

// The work is done in the callback given to cli::runCommand. It reports trouble by throwing
// UsageError or ReadError, or by letting exceptions of the readers pass, and itself returns only
// 0; the other exit statuses come from runCommand.
int runStatsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The first flag after the aliases is false for the options that are merely tested with has().
    // The second is true for --peer alone, whose values are collected with all().
    const std::vector<cli::OptionSpec> options = {{"--reference", {"--mass-table"}},
                                                  {"--known", {}},
                                                  {"--peer", {}, true, true},
                                                  {"--estimates", {}, false},
                                                  {"--json", {}, false}};
    return cli::runCommand("stats", kUsage, options, args, out, err, [&](const cli::ParsedLine& c) {
        if (c.positional.empty()) throw cli::UsageError("give a result table (EMASS.DAT)");
        std::vector<analysis::Peer> peers;
        std::vector<std::string> peerNotes;
        std::vector<std::string> peerFiles;
        {
            for (const std::string& v : c.all("--peer")) {
                // The split is at the first '=', so the file name may contain more of them:
                // m=a=b.dat gives the name m and the file a=b.dat. An empty name (eq is 0) or an
                // empty file (nothing after the '=') is refused.
                const std::size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == v.size()) {
                    throw cli::UsageError("--peer takes NAME=FILE, not \"" + v + "\"");
                }
                // The name is what tells one model's column and note from another's in the report,
                // so it has to be unique.
                for (const analysis::Peer& p : peers) {
                    if (p.name == v.substr(0, eq)) throw cli::UsageError("--peer " + p.name + " is given twice");
                }
                // peers and peerFiles grow together, and index i must stay the same peer in both.
                // The masses are filled in by the next loop.
                peers.push_back({v.substr(0, eq), {}});
                peerFiles.push_back(v.substr(eq + 1));
            }
        }
        // Loading waits until every --peer has been checked, so a malformed one is reported before
        // any table is opened. The --estimates switch is not passed on to these tables.
        for (std::size_t i = 0; i < peers.size(); ++i) {
            const MassTable table = MassTable::load(peerFiles[i]);
            peers[i].masses = analysis::tableMassExcesses(table);
            peerNotes.push_back("peer " + peers[i].name + ": mass excesses of " + io::escapedName(peerFiles[i]) + " (" +
                                massTableFormName(table.form()) + ")");
        }
        const bool estimates = c.has("--estimates");
        std::vector<analysis::EmassFile> parts;
        std::optional<correction::CorrectedTable> corrected;
        for (const std::string& name : c.positional) {
            const std::string text = analysis::readWholeTextFile(name, "the result table");
            // The content decides the format, not the file name; the text is read once and given
            // to the reader that fits.
            if (correction::isCorrectedTable(text)) {
                // Being alone guarantees that `corrected`, when set, belongs to the whole merged
                // file, so computeStats can use its masses for it. The check runs when such a
                // table is met, so earlier files in the list have been read by then.
                if (c.positional.size() != 1) {
                    throw cli::UsageError("a corrected table (" + name + ") is given alone, not with other tables");
                }
                corrected = correction::readCorrectedTable(text, name);
                parts.push_back(corrected->rows);
            } else {
                parts.push_back(analysis::readEmassFile(text, name));
            }
        }
        // A single file takes this path too, so the code below deals with one EmassFile however
        // many were named.
        const analysis::EmassFile file = analysis::mergeEmassFiles(parts);
        // Warnings go to `err`, which keeps them out of the JSON or text on `out`.
        cli::reportWarnings(file, err);
        const analysis::Experiment experiment = cli::experimentFor(file, c.value("--reference"), estimates);
        // A table given to compare with that holds none of the computed
        // nuclei is refused, as fit and correct refuse it: counts of 0
        // would read as a comparison made.
        const auto refuseDisjoint = [&](const analysis::MassExcesses& masses, const std::string& name,
                                        const std::string& role) {
            for (const analysis::EmassRow& r : file.rows) {
                // One common nucleus is enough to accept the table, so a partial overlap passes.
                // Rows without a computed result do not count. The key is the pair Z, N and not Z,
                // A: lead-208 is looked up as {82, 126}.
                if (r.computed() && masses.count({r.Z, r.N()})) return;
            }
            throw ReadError(io::escapedName(name), "has none of the computed nuclei of " + file.name + " (" + role +
                                                       "); nothing to compare");
        };
        // Only a table named by the user is checked; the default experiment comes from the result
        // rows themselves.
        if (const auto reference = c.value("--reference")) refuseDisjoint(experiment.masses, *reference, "--reference");
        for (std::size_t i = 0; i < peers.size(); ++i) refuseDisjoint(peers[i].masses, peerFiles[i], "--peer " + peers[i].name);
        std::optional<std::pair<std::string, std::set<std::pair<long long, long long>>>> known;
        if (const auto k = c.value("--known")) {
            known.emplace(*k, std::set<std::pair<long long, long long>>{});
            // Only the Z, N keys are kept, since this table splits the nuclei into known and
            // others and its masses are not compared. With --estimates its estimated nuclei count
            // as known too.
            for (const auto& [zn, m] : analysis::tableMassExcesses(MassTable::load(*k, estimates))) {
                known->second.insert(zn);
            }
        }
        // The last argument is null for ordinary result files. Otherwise it points into
        // `corrected`, which must outlive the call.
        const analysis::StatsReport report =
            analysis::computeStats(file, experiment.masses, known, peers, corrected ? &corrected->corrected : nullptr);
        // Both writers show these notes, as "# " lines in text and as the "notes" array in JSON. A
        // corrected table is described without set and NDIM, and its theory is named as
        // M_corrected instead of the mass formula.
        std::vector<std::string> notes = {
            "emass stats: theory - experiment in MeV (mass: Mth - Mexp; S2n; Qalpha)",
            file.name + (corrected ? ": corrected table" : ": set " + file.setLabel + ", NDIM " + std::to_string(file.NDIM)) + ", " +
                std::to_string(report.nuclei) + " nuclei computed and with an experimental mass",
            std::string(corrected ? "theory: M_corrected of the corrected table (Mth in the worst nuclei)"
                                  : std::string("theory: Mth = ") + kTheoryMassFormula) +
                "; experiment: " + experiment.source,
            "rms = sqrt(mean of d^2), sd = sqrt(mean of (d - mean)^2); near closed shells: Z or N within 2 of 8, 20, "
            "28, 50, 82, 126",
        };
        // The peer notes were gathered while loading and are added here so that they follow the
        // general ones, which need the finished report for its number of nuclei.
        notes.insert(notes.end(), peerNotes.begin(), peerNotes.end());
        if (!peers.empty()) notes.push_back("models side by side on the nuclei that every model and experiment have");
        if (c.has("--json")) writeJson(out, report, notes);
        else writeText(out, report, notes);
        return 0;
    });
}

}  // namespace emass

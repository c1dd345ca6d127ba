/*
 * Trains or loads a correction of computed masses, then prints either the corrected table or the
 * validation scores. runCorrectCommand turns the parsed line into CorrectOptions, merges the
 * result tables, picks the experimental masses and hands one of two writers the threads and
 * progress line it owns. Both writers get their correction from savedCorrection or trainedOn and
 * build their text in memory before printing it. With --save the correction file is staged before
 * the output and committed after it.
 */
#include "cli/correct_command.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "analysis/emass_file.hpp"
#include "cli/command_line.hpp"
#include "cli/command_support.hpp"
#include "core/errors.hpp"
#include "io/message_text.hpp"
#include "io/output_files.hpp"
#include "io/text.hpp"
#include "correction/mass_correction.hpp"
#include "program/mass_table.hpp"
#include "runtime/progress.hpp"
#include "runtime/run_record.hpp"
#include "runtime/signals.hpp"

namespace emass {
namespace {

using analysis::OutputFormat;
using correction::Classes;

// The first blank line ends the synopsis that a usage error prints, so the forms of the command
// must stay above it and no blank line may come between them.
constexpr const char* kUsage =
    "usage: emass correct EMASS.DAT... --reference TABLE [--estimates] [--parity] [--save FILE]\n"
    "                     [--csv|--json] [--jobs N]\n"
    "       emass correct EMASS.DAT... --correction FILE [--reference TABLE [--estimates]] [--csv|--json]\n"
    "                     [--jobs N]\n"
    "       emass correct EMASS.DAT... --reference TABLE --validate [--known TABLE] [--estimates]\n"
    "                     [--parity] [--json] [--jobs N]\n"
    "       emass correct EMASS.DAT... --correction FILE --validate [--reference TABLE] [--json]\n"
    "                     [--jobs N]\n"
    "\n"
    "A learned correction of the masses of a set: a Gaussian process of the\n"
    "residuals Mexp - Mth over (Z, N) (anisotropic squared-exponential kernel with a\n"
    "noise term, a share of the noise shared by the nuclei of a parity class,\n"
    "amplitude and noise scaled by powers of A, hyperparameters by the marginal\n"
    "likelihood; a kernel term growing with the distance to the nearest\n"
    "training nucleus, scaled on the rim of the training nuclei, widens the error\n"
    "bars away from the data). Several EMASS.DAT\n"
    "of one set (a chart computed in parts) are joined as emass stats joins them.\n"
    "\n"
    "Trains on the computed nuclei that have a mass in --reference, and writes for\n"
    "every computed nucleus M_th, M_correction, M_corrected and M_corrected_err (one\n"
    "standard deviation), and the same for S1n, S2n, S1p, S2p, Qalpha, QbetaMinus\n"
    "and QEC, whose error comes from the joint covariance of the two nuclei.\n"
    "\n"
    "  --reference TABLE  the masses to train on (any form emass reads; measured\n"
    "                     only, unless --estimates); with --correction, the _exp\n"
    "                     columns (default there: the Mexp of EMASS.DAT)\n"
    "  --estimates        take the estimated (#) values of evaluation files too\n"
    "  --parity           one process per class of (Z, N) parities instead of one\n"
    "  --save FILE        keep the trained correction in FILE (the training nuclei\n"
    "                     and residuals, hyperparameters, set and table with their\n"
    "                     digests), to apply it later\n"
    "  --correction FILE  apply a saved correction; refused when it was trained on\n"
    "                     another set than that of EMASS.DAT\n"
    "  --validate         print the leave-one-out, 10-fold (folds of 4x4 patches of\n"
    "                     the chart) and rim scores by region: rms before and after,\n"
    "                     the fraction within one and two standard deviations, the\n"
    "                     mean log predictive density; with --correction, of the\n"
    "                     saved correction (no training), and on the measured\n"
    "                     nuclei it was not trained on\n"
    "  --known TABLE      with --validate: train on the nuclei of TABLE only (its\n"
    "                     masses) and score on the nuclei of --reference not in it\n"
    "  --jobs N, -j N     compute with N threads (default: the number of cores);\n"
    "                     the results are the same whatever N\n"

    "  --csv, --json      comma-separated values (one header line of names, no\n"
    "                     notes) or JSON (notes, columns, rows) instead of text\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status: 0 done; 2 a file could not be read, a bad training set or a\n"
    "correction that does not belong to the run; 4 the output could not be written;\n"
    "64 a bad command line; 75 --save is a file another run is writing, or in its\n"
    "folder; 130 ended by Ctrl-C. Nothing is written when the status is not 0. On a\n"
    "terminal, a training shows its progress on standard error.\n"
    "\n"
    "example: emass correct chart/EMASS.DAT --reference data/AME2003.dat --save kr.corr --csv > corrected.csv\n";

std::string fixed(const std::optional<double>& v, int decimals) {
    return analysis::formatNumber(v, decimals, OutputFormat::text);
}

// Takes a share from 0 to 1: 0.683 becomes "68.3", and a missing one "-".
std::string percent(const std::optional<double>& v) {
    return v ? fixed(*v * 100.0, 1) : std::string("-");
}

// Pads but never cuts: a longer text is returned whole and pushes the rest of its row to the
// right. The early return also keeps the unsigned subtraction from wrapping.
std::string padded(const std::string& s, std::size_t width, bool left = false) {
    if (s.size() >= width) return s;
    return left ? s + std::string(width - s.size(), ' ') : std::string(width - s.size(), ' ') + s;
}

// Describes a correction for the notes of both outputs: where it was trained, one line a process,
// the distance term and, when it has an effect, the factor for light nuclei. Digests are shortened
// to their first 16 characters.
std::vector<std::string> trainingNotes(const correction::Correction& c) {
    std::vector<std::string> notes;
    notes.push_back("set " + c.setLabel + " (digest " + c.setDigest.substr(0, 16) + "...), trained on " +
                    std::to_string(c.nuclei.size()) + " nuclei of " + c.tableName + " (digest " +
                    c.tableDigest.substr(0, 16) + "...)");
    for (const correction::ProcessFit& p : c.processes) {
        char buf[320];
        // snprintf stops at the size of the buffer, so a long process name shortens the note
        // instead of running past the end.
        std::snprintf(buf, sizeof buf,
                      "process %s: amplitude %.4f MeV, length in Z %.3f, length in N %.3f, noise %.4f MeV, "
                      "amplitude scaled by (A/100)^-%.4f, noise by (A/100)^-%.4f, share of the noise within a "
                      "parity class %.3f, log marginal likelihood %.3f",
                      p.name.c_str(), p.h.amplitude, p.h.lengthZ, p.h.lengthN, p.h.noise, p.h.massExponent,
                      p.h.noiseExponent, p.h.parityShare, p.logMarginalLikelihood);
        notes.push_back(buf);
    }
    char buf[160];
    // The comparison is exact. A growth of 1.001 takes the general form and is shown there as
    // g^1.00.
    if (c.distanceGrowth == 1.0) {
        std::snprintf(buf, sizeof buf, "distance term: %.4f MeV per step to the nearest training nucleus",
                      c.distanceScale);
    } else {
        std::snprintf(buf, sizeof buf,
                      "distance term: variance (%.4f MeV)^2 g^%.2f, g the steps to the nearest training nucleus",
                      c.distanceScale, c.distanceGrowth);
    }
    notes.push_back(buf);
    // A factor of exactly 1 leaves the mean unchanged, so there is nothing to note.
    if (c.lightMeanFactor != 1.0) {
        std::snprintf(buf, sizeof buf, "light nuclei: below A = %.0f, off the training set, the mean times %.2f",
                      c.lightMassCut, c.lightMeanFactor);
        notes.push_back(buf);
    }
    return notes;
}

// Writes the same scores in two forms. JSON keeps the shares within one and two standard
// deviations as fractions with six decimals, while text shows them as percentages with one. A
// format other than JSON falls through to the text form.
void writeValidation(std::ostream& out, const correction::Validation& v, const std::vector<std::string>& notes,
                     OutputFormat format) {
    if (format == OutputFormat::json) {
        // Missing scores become null here, so a region without a value keeps its keys.
        const auto n = [](const std::optional<double>& x) { return analysis::formatNumber(x, 6, OutputFormat::json); };
        using Layout = io::text::JsonWriter::Layout;
        io::text::JsonWriter j;
        j.beginObject(Layout::Listed);
        j.key("notes").beginArray(Layout::Listed);
        for (const std::string& note : notes) j.string(note);
        j.end();
        j.key("sections").beginArray(Layout::Listed);
        for (const correction::ValidationSection& section : v.sections) {
            j.beginObject(Layout::Inline);
            j.key("name").string(section.name);
            j.key("regions").beginArray(Layout::Listed);
            for (const auto& [region, s] : section.regions) {
                j.beginObject(Layout::Inline);
                j.key("region").string(region);
                // The count goes out as a bare number without passing through n, which would give
                // it six decimals.
                j.key("count").value(std::to_string(s.count));
                j.key("rms_before").value(n(s.rmsBefore));
                j.key("rms").value(n(s.rms));
                j.key("within_1_sigma").value(n(s.within1));
                j.key("within_2_sigma").value(n(s.within2));
                j.key("mean_log_density").value(n(s.meanLogDensity));
                j.end();
            }
            j.end();
            j.end();
        }
        j.end();
        j.end();
        out << j.text();
        return;
    }
    for (const std::string& note : notes) out << "# " << note << '\n';
    for (const correction::ValidationSection& s : v.sections) {
        // The widths 26, 6, 12, 9, 11, 11 and 9 must be the same here and in the rows below, or
        // the names no longer stand over their columns.
        out << '\n' << s.name << '\n'
            << padded("region", 26, true) << padded("n", 6) << padded("rms before", 12) << padded("rms", 9)
            << padded("1 sigma %", 11) << padded("2 sigma %", 11) << padded("mlpd", 9) << '\n';
        for (const auto& [region, x] : s.regions) {
            out << padded(region, 26, true) << padded(std::to_string(x.count), 6) << padded(fixed(x.rmsBefore, 4), 12)
                << padded(fixed(x.rms, 4), 9) << padded(percent(x.within1), 11) << padded(percent(x.within2), 11)
                << padded(fixed(x.meanLogDensity, 3), 9) << '\n';
        }
    }
}

// What a command line asks, its combinations checked.
struct CorrectOptions {
    std::vector<std::string> tables;  // the result tables, in parts
    // `saved` is the file of --correction, which is read; `save` is the file of --save, which is
    // written. correctOptionsOf refuses the two together.
    std::optional<std::string> reference, saved, known, save;
    bool validate = false, estimates = false;
    OutputFormat format = OutputFormat::text;
    Classes classes = Classes::one;
    unsigned jobs = 1;
};

// hardware_concurrency may return 0 when the number of cores is unknown; at least one thread is
// then used.
unsigned defaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// The progress line of a training on a terminal: drawn once the training
// has lasted a few seconds, rewritten after each step, taken away at the end.
class TrainingProgress {
public:
    // A null `err` turns the progress line off: step() and clear() then return at once. The clock
    // starts here, so the object should be made shortly before the training.
    explicit TrainingProgress(std::ostream* err) : err_(err), start_(std::chrono::steady_clock::now()) {}
    // When training throws, the line is wiped while the stack unwinds, before the failure is
    // reported on the same stream.
    ~TrainingProgress() { clear(); }
    // Two copies would each keep their own drawn_ and wipe a line the other had already changed.
    TrainingProgress(const TrainingProgress&) = delete;
    TrainingProgress& operator=(const TrainingProgress&) = delete;

    // Called after a search step through the onStep callback of Computing::control.
    void step(const std::string& process, const correction::SearchStep& s) {
        if (!err_) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // A training shorter than this leaves the terminal untouched, since drawn_ stays 0 and
        // clear() has nothing to wipe.
        if (seconds < kQuietSeconds) return;
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "emass correct: training %s: step %d, %d factorisations, log likelihood %.3f, %s taken",
                      process.c_str(), s.iteration, s.factorisations, s.logMarginalLikelihood,
                      clockTime(seconds).c_str());
        // The carriage return goes back over the old line, and blanks cover what the new text does
        // not reach: after 120 characters, a text of 110 is followed by 10 blanks.
        const std::string text = buf;
        *err_ << '\r' << text << std::string(drawn_ > text.size() ? drawn_ - text.size() : 0, ' ') << std::flush;
        // The blanks are not counted, as nothing visible is left under them.
        drawn_ = text.size();
    }
    void clear() {
        // drawn_ at 0 means no line is showing, so a second call, such as the one from the
        // destructor after trainedOn has cleared, writes nothing.
        if (!err_ || drawn_ == 0) return;
        *err_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
        drawn_ = 0;
    }

private:
    static constexpr double kQuietSeconds = 2.0;
    std::ostream* err_;
    std::chrono::steady_clock::time_point start_;
    // The length of the text now on the terminal line.
    std::size_t drawn_ = 0;
};

// What a command computes with: its threads and the progress line.
struct Computing {
    // Neither pointer is owned. Both objects live in the body of runCorrectCommand and must
    // outlast the training that uses them.
    correction::Workers* workers;
    TrainingProgress* progress;
    correction::TrainingControl control() const {
        correction::TrainingControl c;
        c.workers = workers;
        // The callback captures this copy of the pointer and not `this`, so the control may
        // outlive the Computing object, though not the progress line itself.
        TrainingProgress* p = progress;
        c.onStep = [p](const std::string& process, const correction::SearchStep& s) { p->step(process, s); };
        return c;
    }
};

// Checks that the options fit together before any file is opened, so a bad combination ends with a
// usage error and not after a long training. The writers rely on these checks when they
// dereference optional values without testing them.
CorrectOptions correctOptionsOf(const cli::ParsedLine& c) {
    if (c.positional.empty()) throw cli::UsageError("give a result table (EMASS.DAT)");
    if (c.has("--csv") && c.has("--json")) throw cli::UsageError("--csv and --json exclude each other");
    CorrectOptions o;
    o.tables = c.positional;
    o.reference = c.value("--reference");
    o.saved = c.value("--correction");
    o.known = c.value("--known");
    o.save = c.value("--save");
    o.validate = c.has("--validate");
    o.estimates = c.has("--estimates");
    // A saved correction brings its own training nuclei and parity classes, so the options that
    // shape or store a training have no meaning beside it.
    if (o.saved && (o.save || c.has("--parity") || o.known)) {
        throw cli::UsageError("--correction applies a saved correction: no --save, --parity or --known");
    }
    // From here on, no --correction means that `reference` is set; trainedOn is called with
    // *o.reference on that ground.
    if (!o.saved && !o.reference) throw cli::UsageError("give the --reference table to train on (or a --correction)");
    if (o.estimates && !o.reference) throw cli::UsageError("--estimates is for a --reference table");
    if (o.known && !o.validate) throw cli::UsageError("--known is for --validate");
    // --csv is refused here because writeValidation has no CSV form.
    if (o.validate && (o.save || c.has("--csv"))) throw cli::UsageError("--validate prints scores: no --save or --csv");
    o.format = c.has("--json") ? OutputFormat::json : c.has("--csv") ? OutputFormat::csv : OutputFormat::text;
    o.classes = c.has("--parity") ? Classes::parity : Classes::one;
    // has() being true means value() holds a text, as the parser refuses empty values. c.as puts
    // the spelling the user typed, such as -j, into the error message, and the range 1 to 4096
    // fits an unsigned.
    o.jobs = c.has("--jobs") ? static_cast<unsigned>(cli::wholeOption(c.as("--jobs"), *c.value("--jobs"), 1, 4096))
                             : defaultJobs();
    return o;
}

// A saved correction, refused unless it was trained on the set of `file`.
correction::Correction savedCorrection(const std::string& name, const analysis::EmassFile& file) {
    // The name is passed on with the text so that the reader knows which file it has before it.
    correction::Correction c = correction::readCorrection(analysis::readWholeTextFile(name, "the correction file"), name);
    correction::checkBelongs(c, name, file);
    return c;
}

// The correction of `file` trained on `table` (named `tableName`).
// `digest` is that of the bytes of the table as they were read.
correction::Correction trainedOn(const analysis::EmassFile& file, const analysis::MassExcesses& table,
                                 const std::string& tableName, const std::string& digest, const CorrectOptions& o,
                                 const Computing& computing) {
    // The name is recorded in the correction file and its notes: escaped.
    correction::Correction c = correction::trainFileCorrection(file, table, io::escapedName(tableName), digest,
                                                               o.classes, o.estimates, computing.control());
    // Wiped here and not left to the destructor, because the scores or the table are still to be
    // computed and printed, and may share the terminal with the progress line.
    computing.progress->clear();
    return c;
}

// What the training of `c` took, one note a process.
std::vector<std::string> trainingCostNotes(const correction::Correction& c, unsigned jobs) {
    // The steps, factorisations and seconds are read from the correction itself; only the number
    // of threads comes from the command line.
    std::vector<std::string> notes;
    for (const correction::ProcessFit& p : c.processes) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "training of %s: %d steps, %d factorisations, %.1f s on %u thread%s",
                      p.name.c_str(), p.steps, p.factorisations, p.seconds, jobs, jobs == 1 ? "" : "s");
        notes.push_back(buf);
    }
    return notes;
}

// --validate: the scores of the correction (saved, or trained on --known or
// on --reference), and with a saved one or --known, those of the nuclei
// measured later.
void writeValidationOf(std::ostream& out, const CorrectOptions& o, const analysis::EmassFile& file,
                       const analysis::Experiment& experiment, const Computing& computing) {
    correction::Correction trained;
    // `later` holds nuclei with an experimental mass that the correction was not trained on;
    // `laterTable` names what they are missing from. An unset `laterTable` means that no such
    // comparison was asked for.
    std::vector<correction::TrainingNucleus> later;
    std::optional<std::string> laterTable;
    if (o.saved) {
        // A saved correction scored on its own training nuclei, and on the
        // nuclei of --reference it was not trained on.
        trained = savedCorrection(*o.saved, file);
        // Without --reference the experimental masses are the Mexp of the result tables, so this
        // comparison also works with --correction alone.
        later = correction::laterNuclei(file, experiment.masses, trained.nuclei);
        laterTable = "the training nuclei of " + *o.saved;
    } else if (o.known) {
        // Trained on the known table, scored also on the nuclei of
        // --reference it does not have.
        const std::string text = MassTable::readFile(*o.known, *o.known);
        // The table and its digest both come from `text`, read once, so the digest recorded is
        // that of the very bytes trained on.
        trained = trainedOn(file, analysis::tableMassExcesses(MassTable(text, *o.known, o.estimates)), *o.known,
                            textDigest(text), o, computing);
        // The training nuclei are those of the known table, so what remains of the --reference
        // masses is the set to predict.
        later = correction::laterNuclei(file, experiment.masses, trained.nuclei);
        laterTable = *o.known;
    } else {
        // Neither --correction nor --known was given: the reference table is the training set and
        // there is no later list.
        trained = trainedOn(file, experiment.masses, *o.reference, experiment.digest, o, computing);
    }
    // The pointer depends on `laterTable` and not on whether the list is empty: a comparison that
    // finds no nucleus still passes its empty list, and null is kept for no comparison.
    const correction::Validation v =
        correction::validateCorrection(file, trained, laterTable ? &later : nullptr, computing.workers);
    std::vector<std::string> notes = {
        "emass correct --validate: residuals Mexp - Mth (MeV) predicted from the other nuclei",
        file.name + ": set " + file.setLabel + ", NDIM " + std::to_string(file.NDIM)};
    const auto t = trainingNotes(v.trained);
    notes.insert(notes.end(), t.begin(), t.end());
    // The cost of training is noted only when this command did the training; for a saved
    // correction the notes name the file its hyperparameters come from.
    if (o.saved) {
        notes.push_back("no training: the hyperparameters of " + *o.saved);
    } else {
        const auto cost = trainingCostNotes(v.trained, o.jobs);
        notes.insert(notes.end(), cost.begin(), cost.end());
    }
    notes.push_back("leave-one-out and the folds at the trained hyperparameters; rim: the training nuclei "
                    "with a neighbour (Z +- 1, N) or (Z, N +- 1) missing, predicted from the others");
    if (laterTable) {
        notes.push_back("measured later: the " + std::to_string(later.size()) + " computed nuclei with a mass in " +
                        experiment.source + " not in " + *laterTable);
    }
    notes.push_back("1 sigma %, 2 sigma %: the share of |Mexp - M_corrected| within one and two "
                    "standard deviations; mlpd: mean log predictive density (nats)");
    // The scores are laid out in memory first, so an exception while formatting leaves standard
    // output empty.
    std::ostringstream text;
    writeValidation(text, v, notes, o.format);
    out << text.str();
}

// The corrected table of `file` (the correction saved, or trained on
// --reference and saved with --save).
void writeCorrectedTable(std::ostream& out, std::ostream& err, const CorrectOptions& o, const analysis::EmassFile& file,
                         const analysis::Experiment& experiment, const Computing& computing) {
    // A saved correction is applied as it was read; otherwise the training runs here, before
    // anything is printed.
    const correction::Correction trained =
        o.saved ? savedCorrection(*o.saved, file)
                : trainedOn(file, experiment.masses, *o.reference, experiment.digest, o, computing);
    // The experimental masses are passed even with a saved correction, which is not trained on
    // them: they fill the _exp columns.
    analysis::OutputTable table =
        correction::correctedTable(file, trained, experiment.masses, experiment.source, computing.workers);
    const auto t = trainingNotes(trained);
    // The training notes go after the first three notes of the table, so correctedTable must
    // return at least three; with fewer the iterator would point past the end.
    table.notes.insert(table.notes.begin() + 3, t.begin(), t.end());
    // Clearing has to follow the insertion above, which needs the first notes in place.
    if (o.format == OutputFormat::csv) table.notes.clear();  // one header line of names
    std::ostringstream text;
    analysis::writeTable(text, table, o.format);
    io::StagedFiles staged;
    // Staging comes before printing: if the file cannot be staged, the exception leaves before a
    // line of the table has gone out.
    if (o.save) staged.stage(*o.save, correction::correctionText(trained));
    out << text.str();
    // The correction file takes its name only once the table is out.
    // Whole or not at all under Ctrl-C: the signal waits for the rename.
    if (o.save) {
        // The guard lasts to the end of this block and so covers the whole commit, including the
        // check of standard output.
        const signals::ResultWriteGuard guard;
        cli::commitAfterOutput(out, staged, err, "emass correct", io::escapedName(*o.save) + " is");
    }
}

}  // namespace

const char* correctUsageText() { return kUsage; }

// `errorsIsTerminal` decides only whether a progress line is drawn on `err`; the results do not
// depend on it.
int runCorrectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool errorsIsTerminal) {
    // The third field is `valued`, false for the flags. None is repeatable, so giving --save
    // twice, or --reference together with its alias --mass-table, is refused by the parser.
    const std::vector<cli::OptionSpec> options = {
        {"--reference", {"--mass-table"}}, {"--known", {}},          {"--save", {}},
        {"--correction", {}},              {"--estimates", {}, false}, {"--parity", {}, false},
        {"--validate", {}, false},         {"--csv", {}, false},       {"--json", {}, false},
        {"--jobs", {"-j"}}};
    return cli::runCommand("correct", kUsage, options, args, out, err, [&](const cli::ParsedLine& c) {
        // A UsageError thrown here is caught by runCommand around the body and ends with status 64
        // and the synopsis.
        const CorrectOptions o = correctOptionsOf(c);
        // The correction file is never one of the command's inputs: checked
        // before anything is read or trained.
        if (o.save) {
            // The file of --correction is not listed, because correctOptionsOf has already refused
            // it together with --save.
            io::CommandFiles files;
            for (const std::string& name : o.tables) files.reads(name, "the result table");
            if (o.reference) files.reads(*o.reference, "--reference");
            if (o.known) files.reads(*o.known, "--known");
            files.writes(*o.save, "--save");
        }
        std::vector<analysis::EmassFile> parts;
        for (const std::string& name : o.tables) parts.push_back(analysis::loadEmassFile(name));
        // A single table goes through the merge as well, so the rest of the command handles one
        // file whether the chart came whole or in parts.
        const analysis::EmassFile file = analysis::mergeEmassFiles(parts);
        cli::reportWarnings(file, err);
        // With --reference these are the masses to train on or compare with; without it, which
        // only --correction allows, they are the Mexp of the merged file.
        const analysis::Experiment experiment = cli::experimentFor(file, o.reference, o.estimates);
        // The workers and the progress line are declared before `computing`, which only points to
        // them, and they last until the writer has returned.
        correction::Workers workers(o.jobs);
        TrainingProgress progress(errorsIsTerminal ? &err : nullptr);
        const Computing computing{&workers, &progress};
        if (o.validate) {
            writeValidationOf(out, o, file, experiment, computing);
        } else {
            writeCorrectedTable(out, err, o, file, experiment, computing);
        }
        // Failures leave as exceptions, so reaching this line means success so far; runCommand
        // still checks standard output and turns a lost write into status 4.
        return 0;
    });
}

}  // namespace emass

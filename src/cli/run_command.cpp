#include "cli/run_command.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <thread>

#include "io/free_form.hpp"
#include "program/dialogue.hpp"
#include "program/nucleus_details.hpp"
#include "program/parameter_sets.hpp"
#include "program/result_records.hpp"
#include "program/surface_scan.hpp"
#include "runtime/dialogue_run.hpp"
#include "runtime/nucleus_runner.hpp"
#include "runtime/progress.hpp"
#include "runtime/resume.hpp"

namespace emass {
namespace {

constexpr const char* kResultFile = "EMASS.DAT";
constexpr const char* kSurfaceFile = "PES.DAT";

// Takes every character and keeps none.
class DiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string nucleusName(const NucleusInput& n) {
    return "A = " + std::to_string(truncatedForPrinting(n.A)) + ", Z = " + std::to_string(truncatedForPrinting(n.Z));
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (std::filesystem::exists(path)) throw ReadError(path.string(), "cannot be read");
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void openForWriting(std::ofstream& file, const std::filesystem::path& path, bool append) {
    file.open(path, std::ios::out | std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!file) throw WriteError(path.string(), "cannot be created");
}

void trimFile(const std::filesystem::path& path, std::size_t length) {
    std::error_code ec;
    std::filesystem::resize_file(path, length, ec);
    if (ec) throw WriteError(path.string(), "cannot be shortened to its complete part: " + ec.message());
}

}  // namespace

RunSettings settingsFromOptions(const RunOptions& o) {
    RunSettings s;
    s.KEY = o.KEY;
    s.pesScan = o.pesScan;
    s.Zmin = o.Zmin;
    s.Zmax = o.Zmax;
    if (o.KEY == 2) {
        std::ifstream file(o.inputKr, std::ios::binary);
        if (!file) throw ReadError(o.inputKr, "the parameter file of the set USER cannot be opened");
        io::FreeFormReader in(file, o.inputKr);
        s.params = readUserParameters(in);
        s.setLabel = "USER";
        s.NDIM = o.NDIM;
    } else {
        const ParameterSet set = o.KEY == 0 ? krParameterSet() : krStarParameterSet();
        s.setLabel = std::string(set.label);
        s.params = set.params;
        s.NDIM = set.NDIM;
    }
    return s;
}

RunPlan planNuclei(const RunSettings& settings, std::optional<MassNumberRange> askedRange,
                   const MassTable& massTable) {
    RunPlan plan;
    try {
        walkNuclei(
            settings, massTable,
            [&](double) {
                if (!askedRange) throw std::invalid_argument("planNuclei: the mass-number range is needed");
                return *askedRange;
            },
            [&](const NucleusInput& nucleus) { plan.nuclei.push_back(nucleus); });
    } catch (const ReadError& e) {
        plan.error = e;
    }
    return plan;
}

NucleusOutcome computeNucleusOutcome(const RunSettings& settings, const NucleusInput& n,
                                     const NucleusMethods& given, bool quiet, bool details) {
    NucleusOutcome out;
    std::ostringstream console, pes;
    DiscardBuffer discard;
    std::ostream nowhere(&discard);
    // --quiet: the searches and the surface evaluations write their lines
    // nowhere; the microscopic part keeps this nucleus's console, so that
    // its explanations (before a stop, of a non-convergence) stay.
    NucleusMethods methods = given;
    if (quiet) {
        methods.microscopic = [make = given.microscopic, &console](std::ostream&) { return make(console); };
        methods.search = [search = given.search, &nowhere](EnergyContext& ctx, ShapeVector& shape) {
            std::ostream* const kept = ctx.console;
            ctx.console = &nowhere;
            struct Restore {
                EnergyContext& ctx;
                std::ostream* console;
                ~Restore() { ctx.console = console; }
            } restore{ctx, kept};
            return search(ctx, shape);
        };
    }
    try {
        const NucleusResult r = computeNucleus(settings, n, console, methods);
        const double Eth = r.bestEnergy;
        out.records.row = resultRow(settings.NDIM, n.A, n.Z, r.bestShape, r.bestEsh, n.Eexp, Eth, n.Mexp, r.Mth);
        if (details) out.records.details = fit::detailsRow(equilibriumDetails(settings, n, r, given));
        if (settings.pesScan) {
            // The scan of the nucleus loop, its block kept in memory until
            // the nucleus's turn to be written.
            pes << surfaceBlockHeader(n.A, n.Z);
            const std::vector<SurfaceGridPoint>& grid = surfaceGrid();
            std::vector<SurfaceValue> values;
            values.reserve(kSurfaceGridPoints);
            evaluateSurfacePoints(settings, n.A, n.Z, 0, kSurfaceGridPoints, quiet ? nowhere : console, methods,
                                  [&](std::size_t k, const SurfaceValue& v) {
                                      pes << surfaceRow(grid[k], v);
                                      values.push_back(v);
                                  });
            console << surfaceMeanRecord(n.A, n.Z, Eth, weightedMeanEnergy(values, Eth));
        }
    } catch (const StopError& e) {
        out.stopText = e.stopText();
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    out.console = console.str();
    out.records.pesBlock = pes.str();
    return out;
}

SecondsClock steadySecondsClock() {
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

BatchRun prepareBatchRun(const RunOptions& options) {
    BatchRun run{options, settingsFromOptions(options), {}};
    const MassTable table = MassTable::load(options.massTable, options.estimates);
    std::optional<MassNumberRange> asked;
    if (options.Amin && options.Amax) asked = MassNumberRange{*options.Amin, *options.Amax};
    run.plan = planNuclei(run.settings, asked, table);
    return run;
}

struct OrderedOutput::State {
    const BatchRun& run;
    std::ostream& console;
    std::ostream& errors;
    std::ofstream emassDat, pesDat, details;
    std::size_t next = 0;
    std::optional<ProgressLine> progress;
};

OrderedOutput::OrderedOutput(const BatchRun& run, std::ostream& console, std::ostream& errors,
                             const RunEnvironment& env)
    : state_(new State{run, console, errors, {}, {}, {}, 0, std::nullopt}) {
    const std::filesystem::path dir = run.options.outputDir;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        throw WriteError(run.options.outputDir, "the output folder does not exist");
    }
    const std::filesystem::path emassPath = dir / kResultFile, pesPath = dir / kSurfaceFile;
    const bool pes = run.settings.pesScan;
    const std::string header = expectedResultHeader(run.settings);

    if (run.options.resume) {
        const std::optional<std::string> emassText = readWholeFile(emassPath);
        const std::optional<std::string> pesText = pes ? readWholeFile(pesPath) : std::nullopt;
        const ResumeScan scan = scanForResume(run.settings, run.plan.nuclei, emassText, pesText);
        // The details keep the rows of the nuclei kept; a details file that
        // lacks some of them cannot be continued. Checked before any file is
        // shortened.
        std::optional<std::size_t> detailsKept;
        if (run.options.details) {
            const std::string& name = *run.options.details;
            const std::optional<std::string> detailsText = readWholeFile(name);
            if (detailsText) {
                detailsKept = detailsBytesToKeep(run.settings, run.plan.nuclei, scan.keptNuclei, *detailsText, name);
            } else if (scan.keptNuclei > 0) {
                throw ReadError(name, "does not exist, and " + std::string(kResultFile) + " holds " +
                                          std::to_string(scan.keptNuclei) +
                                          " nuclei already; cannot resume the details (start the run afresh)");
            }
        }
        if (emassText) trimFile(emassPath, scan.emassBytes);
        if (pesText) trimFile(pesPath, scan.pesBytes);
        openForWriting(state_->emassDat, emassPath, true);
        if (pes) openForWriting(state_->pesDat, pesPath, true);
        if (!scan.headerWritten) writeResult(state_->emassDat, kResultFile, header);
        state_->next = scan.keptNuclei;
        if (run.options.details) {
            const std::string& name = *run.options.details;
            if (detailsKept) trimFile(name, *detailsKept);
            openForWriting(state_->details, name, detailsKept.has_value());
            if (!detailsKept) writeResult(state_->details, name.c_str(), detailsFileHeader(run.settings));
        }

        std::string note = "emass run: ";
        if (!emassText) {
            note += "nothing to resume in " + run.options.outputDir + " (no " + kResultFile + "), starting afresh";
        } else {
            note += "resuming: " + std::to_string(scan.keptNuclei) + " of " +
                    std::to_string(run.plan.nuclei.size()) + " nuclei kept from " + kResultFile +
                    (pes ? std::string(" and ") + kSurfaceFile : std::string());
            if (scan.emassTrimmed) note += std::string(", the rest of ") + kResultFile + " dropped";
            if (scan.pesTrimmed) note += std::string(", the rest of ") + kSurfaceFile + " dropped";
        }
        errors << note << '\n';
        errors.flush();
    } else {
        openForWriting(state_->emassDat, emassPath, false);
        if (pes) openForWriting(state_->pesDat, pesPath, false);
        writeResult(state_->emassDat, kResultFile, header);
        if (run.options.details) {
            openForWriting(state_->details, *run.options.details, false);
            writeResult(state_->details, run.options.details->c_str(), detailsFileHeader(run.settings));
        }
    }
    if (env.errorsIsTerminal) {
        state_->progress.emplace(&errors, run.plan.nuclei.size(), state_->next, env.clock);
        state_->progress->draw();
    }
}

OrderedOutput::~OrderedOutput() {
    if (state_->progress) state_->progress->clear();
}

std::size_t OrderedOutput::firstToCompute() const { return state_->next; }

void OrderedOutput::started(std::size_t index) {
    if (state_->progress && index < state_->run.plan.nuclei.size()) {
        const NucleusInput& n = state_->run.plan.nuclei[index];
        state_->progress->started(truncatedForPrinting(n.A), truncatedForPrinting(n.Z));
    }
}

void OrderedOutput::deliver(std::size_t index, const NucleusOutcome& outcome) {
    State& s = *state_;
    if (index != s.next || index >= s.run.plan.nuclei.size()) {
        throw std::logic_error("OrderedOutput: nucleus " + std::to_string(index) + " delivered out of order");
    }
    const NucleusInput& n = s.run.plan.nuclei[index];
    if (s.progress) s.progress->clear();
    s.console << outcome.console;
    s.console.flush();
    // What the nucleus wrote before it stopped stays, as in the dialogue: its
    // row when the stop came in the surface scan, and the scan's rows so far.
    // The details row goes first, so that a run killed in between has no
    // row of EMASS.DAT without its details (resume drops the extra one).
    if (s.run.options.details && !outcome.records.details.empty()) {
        writeResult(s.details, s.run.options.details->c_str(), outcome.records.details);
    }
    if (!outcome.records.row.empty()) writeResult(s.emassDat, kResultFile, outcome.records.row);
    if (s.run.settings.pesScan && !outcome.records.pesBlock.empty()) {
        writeSurfaceText(s.pesDat, outcome.records.pesBlock);
    }
    if (outcome.stopText || outcome.failure) {
        s.errors << "emass run: the calculation of " << nucleusName(n) << " stopped"
                 << (outcome.stopText ? " with " + *outcome.stopText : std::string()) << "; " << kResultFile
                 << " holds the rows of the " << (index + (outcome.records.row.empty() ? 0 : 1))
                 << " nuclei before the stop\n";
        s.errors.flush();
        if (outcome.stopText) throw StopError(*outcome.stopText);
        throw std::runtime_error(*outcome.failure);
    }
    ++s.next;
    if (s.progress) s.progress->finished();
}

void OrderedOutput::finish() {
    if (state_->progress) state_->progress->clear();
    if (state_->run.plan.error) throw *state_->run.plan.error;
}

void computeInThreads(const BatchRun& run, OrderedOutput& output, const NucleusMethods& methods, int jobs) {
    const std::vector<NucleusInput>& nuclei = run.plan.nuclei;
    const std::size_t window = 4 * static_cast<std::size_t>(jobs);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = output.firstToCompute();  // next nucleus to take
    std::size_t written = next;                  // next nucleus to write
    std::size_t limit = nuclei.size();           // none at or after this one is taken
    std::map<std::size_t, NucleusOutcome> outcomes;
    std::exception_ptr lost;  // what computeNucleusOutcome could not keep (memory)
    int running = jobs;

    const auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Not too far ahead of the writing, so that the outcomes waiting
            // to be written stay few.
            changed.wait(lock, [&] { return next >= limit || next < written + window; });
            if (next >= limit) break;
            const std::size_t i = next++;
            changed.notify_all();  // the writer shows the nucleus taken
            lock.unlock();
            std::optional<NucleusOutcome> o;
            std::exception_ptr error;
            try {
                o = computeNucleusOutcome(run.settings, nuclei[i], methods, run.options.quiet,
                                          run.options.details.has_value());
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error) {
                lost = error;
                limit = 0;
            } else {
                if (o->stopText || o->failure) limit = std::min(limit, i + 1);
                outcomes.emplace(i, std::move(*o));
            }
            changed.notify_all();
        }
        --running;
        changed.notify_all();
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < jobs; ++k) threads.emplace_back(work);

    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::size_t shown = written;
        while (!failure && written < nuclei.size()) {
            changed.wait(lock, [&] { return lost || outcomes.count(written) || next > shown || running == 0; });
            if (next > shown) {
                shown = next;
                output.started(shown - 1);
            }
            if (lost) {
                failure = lost;
                break;
            }
            const auto it = outcomes.find(written);
            if (it == outcomes.end()) {
                if (running == 0) break;
                continue;
            }
            NucleusOutcome o = std::move(it->second);
            outcomes.erase(it);
            lock.unlock();
            try {
                output.deliver(written, o);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            ++written;
            changed.notify_all();
        }
        // A stop or a failure: nothing more is taken; the nuclei being
        // computed finish and are dropped.
        limit = 0;
        changed.notify_all();
    }
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    if (written != nuclei.size()) throw std::logic_error("computeInThreads: a nucleus was never computed");
}

int runRunCommand(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
                  const NucleusMethods& methods, const RunEnvironment& env) {
    RunOptions options;
    try {
        options = parseRunOptions(args);
    } catch (const RunUsageError& e) {
        errors << "emass run: " << e.what() << "\n"
               << "usage: emass run --set KR|KR*|USER --z ZMIN:ZMAX [options]  (emass run --help)\n";
        return kExitUsage;
    }
    if (options.help) {
        console << runUsageText();
        console.flush();
        return 0;
    }
    return runWithExitStatus(
        [&] {
            const BatchRun run = prepareBatchRun(options);
            OrderedOutput output(run, console, errors, env);
            const int jobs = options.jobs > 0 ? options.jobs : defaultJobCount();
            if (jobs > 1) {
                computeInThreads(run, output, methods, jobs);
            } else {
                for (std::size_t i = output.firstToCompute(); i < run.plan.nuclei.size(); ++i) {
                    output.started(i);
                    output.deliver(i, computeNucleusOutcome(run.settings, run.plan.nuclei[i], methods, options.quiet,
                                                            options.details.has_value()));
                }
            }
            output.finish();
        },
        console, errors);
}

}  // namespace emass

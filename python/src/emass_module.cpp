// The Python module's C++ part (emass._emass): the layers of the program
// bound as they are, with no physics of its own. Everything that computes
// releases the interpreter lock; the Python package (python/emass) turns
// the plain values returned here into DataFrames and numpy arrays.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/emass_file.hpp"
#include "cli/correct_command.hpp"
#include "cli/derive_command.hpp"
#include "cli/run_command.hpp"
#include "cli/run_options.hpp"
#include "core/errors.hpp"
#include "core/model_parameters.hpp"
#include "energy/microscopic_seam.hpp"
#include "energy/total_energy.hpp"
#include "fit/details_file.hpp"
#include "io/free_form.hpp"
#include "program/compute_nucleus.hpp"
#include "program/mass_table.hpp"
#include "program/parameter_sets.hpp"
#include "program/result_records.hpp"
#include "program/set_potential.hpp"
#include "runtime/batch_run.hpp"
#include "runtime/ordered_executor.hpp"
#include "spectrum/level_labels.hpp"
#include "spectrum/workspace.hpp"
#include "woods_saxon/calculation.hpp"
#include "woods_saxon/microscopic_correction.hpp"

namespace py = pybind11;
using namespace emass;

namespace {

// A run of the module stopped by the interpreter (Ctrl-C): thrown inside the
// calculation to end it between two microscopic calls.
struct RunInterrupted : std::runtime_error {
    RunInterrupted() : std::runtime_error("interrupted") {}
};

// ---- parameter sets -------------------------------------------------------

struct PySet {
    // More than a name to show: settingsOf finds the key of the run from it.
    std::string label;
    ModelParameters params;
    int NDIM = 0;
};

PySet fromSet(const ParameterSet& set) { return PySet{std::string(set.label), set.params, set.NDIM}; }

// parameterSetKey knows the user set as well, so that key is refused here: a user set needs values
// from a file or a map. Of the keys left, 0 is KR and the other is taken as KR*.
PySet builtinSet(const std::string& label) {
    const std::optional<long long> key = parameterSetKey(label);
    if (!key || *key == kUserSetKey) throw py::value_error("a built-in set is KR or KR*, not \"" + label + "\"");
    return fromSet(*key == 0 ? krParameterSet() : krStarParameterSet());
}

PySet userSetFromFile(const std::string& path, int NDIM) {
    if (NDIM < 1 || NDIM > 4) throw py::value_error("ndim is 1, 2, 3 or 4, not " + std::to_string(NDIM));
    std::ifstream file = openUserParameterFile(path, path);
    io::FreeFormReader reader(file, path);
    // The callback answers the chooser with the NDIM already checked above, so a bad value is
    // refused before the file is even opened.
    return fromSet(chooseParameterSet(kUserSetKey, &reader, [&] { return NDIM; }));
}

// Walks the shared field table, so a parameter added there reaches Python without a change here.
// Whole-number fields come out as doubles like the rest.
std::map<std::string, double> setValues(const PySet& s) {
    std::map<std::string, double> values;
    for (const ParameterField& f : kModelParameterFields) values[std::string(f.name)] = parameterValue(s.params, f);
    return values;
}

// Works on a copy of base: parameters not named in values keep the base's numbers, and base itself
// is unchanged. The label becomes "USER" even when values is empty, because the set no longer
// counts as a built-in one.
PySet userSetFromValues(const std::map<std::string, double>& values, int NDIM, const PySet& base) {
    if (NDIM < 1 || NDIM > 4) throw py::value_error("ndim is 1, 2, 3 or 4, not " + std::to_string(NDIM));
    PySet s = base;
    s.label = "USER";
    s.NDIM = NDIM;
    for (const auto& [name, value] : values) {
        const ParameterField* f = findParameter(name);
        if (f == nullptr) throw py::key_error("no parameter \"" + name + "\"");
        // A field points to either a double member or an int member of ModelParameters; a null
        // real pointer marks the int kind.
        if (f->real != nullptr) {
            s.params.*f->real = value;
        } else {
            // The value must survive the trip through int: 1.0 comes back as 1.0 and passes, 0.5
            // comes back as 0 and is refused instead of being cut silently.
            if (value != static_cast<double>(static_cast<int>(value))) {
                throw py::value_error(name + " is a whole number, not " + std::to_string(value));
            }
            s.params.*f->integer = static_cast<int>(value);
        }
    }
    // Checked once after the loop, on the merged set, so the order of the names in the map does
    // not matter. An empty text means the set is usable; the lambda only formats numbers for the
    // message.
    const std::string unusable = unusableParameter(s.params, [](double v) { return std::to_string(v); });
    if (!unusable.empty()) throw py::value_error(unusable);
    return s;
}

RunSettings settingsOf(const PySet& s) {
    RunSettings settings;
    // The optional is used without a test, so the label has to be one that parameterSetKey knows.
    settings.KEY = *parameterSetKey(s.label);
    settings.setLabel = s.label;
    settings.params = s.params;
    settings.NDIM = s.NDIM;
    return settings;
}

// ---- one nucleus ------------------------------------------------------------

py::dict evaluationDict(const EnergyEvaluation& e) {
    py::dict d;
    d["Eth"] = e.energy;
    d["Esh"] = e.Esh;
    d["ELD"] = e.ELD;
    d["stiffness"] = e.stiffness;
    d["S"] = e.S;
    d["M"] = e.M;
    d["beta2"] = e.beta2;
    d["beta3"] = e.beta3;
    d["beta4"] = e.beta4;
    d["beta6"] = e.beta6;
    return d;
}

// The ground state as a run computes it (its searches from every start, in
// the calling thread), with the nucleus's row of EMASS.DAT as written; the
// experimental values from `reference` when it holds the nucleus.
py::dict groundState(const PySet& set, int A, int Z, const std::optional<std::string>& reference, bool estimates) {
    const RunSettings settings = settingsOf(set);
    // The last two values are the experimental ones. They stay 0.0 when no reference is given or
    // the table lacks the nucleus, and the dict then returns those zeros.
    NucleusInput nucleus{static_cast<double>(A), static_cast<double>(Z), 0.0, 0.0};
    CollectedOutput output;
    NucleusOutcome outcome;
    {
        // Covers the reading of the table and the whole calculation. Nothing in this block may
        // touch a Python object; the dict is built after the lock is held again.
        py::gil_scoped_release release;
        if (reference) {
            const MassTable table = MassTable::load(*reference, estimates);
            if (const std::optional<ExperimentalMass> m = table.lookup(nucleus.A, nucleus.Z)) {
                nucleus.Eexp = m->Eexp;
                nucleus.Mexp = m->Mexp;
            }
        }
        outcome = computeNucleus(settings, nucleus, standardNucleusMethods(), output, true);
    }
    // computeNucleus hands a failure back in the outcome. Rethrown here, with the interpreter lock
    // held, it reaches the module's translator and becomes a Python exception.
    if (outcome.error) std::rethrow_exception(outcome.error);
    const NucleusTexts texts = output.texts();
    py::dict d;
    d["A"] = A;
    d["Z"] = Z;
    d["row"] = texts.row;
    d["console"] = texts.console;
    d["Eexp"] = nucleus.Eexp;
    d["Mexp"] = nucleus.Mexp;
    // Without a result the dict simply lacks Eth, Esh, Mth, shape and evaluation, so a caller has
    // to test for the keys.
    if (outcome.result) {
        d["Eth"] = outcome.result->bestEnergy;
        d["Esh"] = outcome.result->bestEsh;
        d["Mth"] = outcome.result->Mth;
        // The varied coefficients, named as the shape columns of the row.
        py::dict shape;
        std::size_t i = 0;
        // bestShape is packed: it holds only the varied coefficients, in the order of the shape
        // columns. So i advances only on a column that exists at this NDIM; a column with fromNDIM
        // 3 is passed over when NDIM is 2 and uses up no entry.
        for (const RowColumn& c : kResultRowColumns) {
            if (c.betaSlot >= 0 && settings.NDIM >= c.fromNDIM) {
                shape[py::str(std::string(c.format.name))] = outcome.result->bestShape[i++];
            }
        }
        d["shape"] = shape;
        d["evaluation"] = evaluationDict(outcome.result->atBest);
    }
    return d;
}

// The energy of one nucleus at shapes given one by one: a context of its
// own with the program's microscopic correction, which remembers repeated
// shapes as a run does.
class NucleusEnergy {
public:
    // The context is made for 4 coefficients whatever the set's NDIM, since the methods below
    // always pass beta2, beta3, beta4 and beta6.
    NucleusEnergy(const PySet& set, int A, int Z)
        : set_(set),
          microscopic_(makeMicroscopicCorrection(discarded_)),
          ctx_(energyContext(set_.params, 4, static_cast<double>(A), static_cast<double>(Z), discarded_,
                             microscopic_)) {}

    double energy(double beta2, double beta3, double beta4, double beta6) {
        py::gil_scoped_release release;
        return totalEnergy(ctx_, ShapeVector{beta2, beta3, beta4, beta6}).energy;
    }
    py::dict evaluate(double beta2, double beta3, double beta4, double beta6) {
        // Declared outside the unlocked block so that it survives into evaluationDict, which
        // creates Python objects and needs the lock.
        EnergyEvaluation e;
        {
            py::gil_scoped_release release;
            e = totalEnergy(ctx_, ShapeVector{beta2, beta3, beta4, beta6});
        }
        return evaluationDict(e);
    }
    // The same call n times from C++, for the benchmark of the call's cost.
    double timeCppCalls(double beta2, double beta3, double beta4, double beta6, long long n) {
        // The lock is released once for all n calls, so the result, the mean time of a call in
        // seconds, leaves out the cost of crossing from Python. With n = 1000 and 2 s elapsed it
        // is 0.002.
        py::gil_scoped_release release;
        const auto t0 = std::chrono::steady_clock::now();
        double sum = 0.0;
        for (long long i = 0; i < n; ++i) sum += totalEnergy(ctx_, ShapeVector{beta2, beta3, beta4, beta6}).energy;
        const auto t1 = std::chrono::steady_clock::now();
        if (sum == 12345.678) return -1.0;  // keeps the loop
        return std::chrono::duration<double>(t1 - t0).count() / static_cast<double>(n);
    }
    // A grid of shapes: energies[i][j] at (beta2s[i], beta4s[j]) with the
    // other coefficients fixed, in `jobs` threads (one context each).
    py::array_t<double> surface(const std::vector<double>& beta2s, const std::vector<double>& beta4s, double beta3,
                                double beta6, int jobs) {
        const std::size_t n2 = beta2s.size(), n4 = beta4s.size();
        // A plain vector, because the workers run without the interpreter lock. Each index is
        // handed to one thread only, so the writes need no mutex.
        std::vector<double> out(n2 * n4, 0.0);
        {
            py::gil_scoped_release release;
            const std::size_t points = n2 * n4;
            // No more threads than points and at least one: 8 jobs on 3 points give 3 threads, and
            // an empty grid or jobs = 0 gives 1.
            const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(points)));
            // The shared counter gives out points one at a time, so a thread with quick points
            // takes more of them and none waits for a fixed share.
            std::atomic<std::size_t> next{0};
            // One slot per thread, so a failure can be stored without locking.
            std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
            auto work = [&](int t) {
                try {
                    DiscardedEvents sink;
                    // A single thread can reuse the object's own microscopic function. With
                    // several, each thread, the calling one included, makes its own, so that no
                    // two share one.
                    EnergyContext ctx = energyContext(set_.params, 4, ctx_.A, ctx_.Z, sink,
                                                      t == 0 && threads == 1 ? microscopic_
                                                                             : makeMicroscopicCorrection(sink));
                    for (std::size_t k = next++; k < points; k = next++) {
                        // The grid is stored row by row, beta4 running fastest. With n4 = 3, k = 7
                        // is row 7 / 3 = 2 and column 7 % 3 = 1. If n4 is 0 there are no points,
                        // so the division is never reached.
                        out[k] = totalEnergy(ctx, ShapeVector{beta2s[k / n4], beta3, beta4s[k % n4], beta6}).energy;
                    }
                } catch (...) {
                    // An exception that left a std::thread would end the process, so it is kept
                    // for the caller.
                    errors[static_cast<std::size_t>(t)] = std::current_exception();
                    // Moves the counter to the end, so the other threads finish the point they are
                    // on and then stop.
                    next = points;
                }
            };
            std::vector<std::thread> pool;
            // The calling thread is worker 0, so the pool starts at 1. As work catches everything,
            // the joins below are always reached once the pool has started.
            for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
            work(0);
            for (std::thread& th : pool) th.join();
            // Looked at only after all threads have joined. If several failed, the one with the
            // lowest thread number is reported; the interpreter lock is taken back as the
            // exception leaves the block.
            for (const std::exception_ptr& e : errors) {
                if (e) std::rethrow_exception(e);
            }
        }
        // The numpy array can only be made here, with the lock held again.
        py::array_t<double> result({n2, n4});
        std::copy(out.begin(), out.end(), result.mutable_data());
        return result;
    }

private:
    // The order of these members matters: C++ initialises them as declared, and ctx_ is built from
    // the three above it, microscopic_ from discarded_.
    PySet set_;
    DiscardedEvents discarded_;
    MicroscopicFunction microscopic_;
    EnergyContext ctx_;
};

// The single-particle levels of one kind at a shape, as emass levels
// computes them, as columns.
py::dict levels(const std::string& setLabel, int A, int Z, const std::string& kind, std::vector<double> beta,
                bool labels) {
    if (kind != "neutron" && kind != "proton") throw py::value_error("kind is neutron or proton, not " + kind);
    // Five coefficients here, beta5 among them, where NucleusEnergy takes four without it. The
    // list is read by position.
    if (beta.size() != 5) throw py::value_error("the shape is beta2, beta3, beta4, beta5, beta6");
    const int N = A - Z;
    if (Z < 2 || N < 2 || Z > 542 || N > 542) throw py::value_error("Z and N = A - Z must lie between 2 and 542");
    const NucleonKind k = kind == "neutron" ? Neutron : Proton;
    // Only the potential is taken from this request: depth, radius, diffuseness and spin-orbit
    // strength for the set and kind. The shape in the request below comes from the caller.
    const MicroscopicRequest d = setPotential(setLabel, A, Z, k);
    const MicroscopicRequest request{static_cast<double>(A), static_cast<double>(Z), beta[0], beta[1], beta[2],
                                     beta[3], beta[4], d.depth, d.radius, d.diffuseness, d.spinOrbitLambda, k};
    // Declared before calc, so it outlives the calculation that was given it.
    DiscardedEvents sink;
    auto calc = std::make_unique<Calculation>(sink);
    LabelledCorrection labelled;
    {
        py::gil_scoped_release release;
        if (labels) {
            labelled = labelledMicroscopicCorrection(*calc, request);
        } else {
            // Both branches leave the levels in calc, where they are read below. This one leaves
            // the compositions empty, so they must not be indexed unless labels is set.
            labelled.shellCorrection = microscopicCorrection(*calc, request);
        }
    }
    const SpectrumWorkspace& ws = *calc->spectrum;
    std::vector<double> energy;
    std::vector<int> twoOmega, parity, NN, nz, lambda;
    std::vector<double> weight, nljWeight;
    std::vector<std::string> label, nlj;
    for (int j = 0; j < ws.levelCount; ++j) {
        const LevelRecord& level = ws.levels[j];
        energy.push_back(static_cast<double>(level.energy));
        twoOmega.push_back(level.twoOmega);
        parity.push_back(level.parity);
        if (labels) {
            // compositions runs parallel to ws.levels: entry j describes level j, which keeps all
            // the columns the same length.
            const LevelComposition& c = labelled.compositions[static_cast<std::size_t>(j)];
            NN.push_back(c.N);
            nz.push_back(c.nZ);
            lambda.push_back(c.lambda);
            weight.push_back(static_cast<double>(c.weight));
            label.push_back(asymptoticLabel(level.twoOmega, c));
            nlj.push_back(sphericalLabel(c));
            nljWeight.push_back(static_cast<double>(c.sphericalWeight));
        }
    }
    py::dict d2;
    d2["energy"] = energy;
    d2["two_omega"] = twoOmega;
    d2["parity"] = parity;
    // The label columns are left out altogether when not asked for, rather than returned empty.
    if (labels) {
        d2["N"] = NN;
        d2["nz"] = nz;
        d2["Lambda"] = lambda;
        d2["weight"] = weight;
        d2["label"] = label;
        d2["nlj"] = nlj;
        d2["nlj_weight"] = nljWeight;
    }
    d2["shell_correction"] = labelled.shellCorrection;
    d2["hbar_omega_perp"] = static_cast<double>(ws.hbarOmegaPerp);
    d2["hbar_omega_z"] = static_cast<double>(ws.hbarOmegaZ);
    d2["NMAX"] = ws.NMAX;
    // The potential values actually used, so that Python need not work them out from the set
    // again.
    d2["depth"] = request.depth;
    d2["radius"] = request.radius;
    d2["diffuseness"] = request.diffuseness;
    d2["lambda"] = request.spinOrbitLambda;
    return d2;
}

// ---- runs ---------------------------------------------------------------

// The program's methods, each microscopic call first asking whether the
// run is to stop.
NucleusMethods stoppableMethods(const std::shared_ptr<std::atomic<bool>>& stop) {
    NucleusMethods m = standardNucleusMethods();
    // Wraps at two levels: the factory it returns calls the original factory, then wraps the
    // function that one made. The flag is captured as a shared_ptr by value, so it lives as long
    // as any function that tests it.
    const auto guard = [stop](MicroscopicFactory factory) {
        return MicroscopicFactory([stop, factory](EventSink& records) {
            MicroscopicFunction f = factory(records);
            return MicroscopicFunction([stop, f](const MicroscopicRequest& r) {
                // Tested only on entry, so a microscopic call already under way runs to its end
                // before the run stops.
                if (stop->load()) throw RunInterrupted();
                return f(r);
            });
        });
    };
    m.microscopic = guard(m.microscopic);
    // The original is copied out first. A lambda that called m.microscopicForNucleus after the
    // assignment below would call itself.
    const auto perNucleus = m.microscopicForNucleus;
    m.microscopicForNucleus = [perNucleus, guard] { return guard(perNucleus()); };
    return m;
}

// `emass run` with these arguments in this process: the options are those
// of the command (one parser), the run is the command's (runNuclei: the
// files, the resume, the lock). The run computes in a thread of its own
// while this one, holding the interpreter lock only between waits, reports
// the nuclei written to `progress(done, total)` and checks for Ctrl-C,
// which stops the run at its next microscopic call and raises
// KeyboardInterrupt once the run has ended (its complete rows kept).
py::dict runCommandInProcess(const std::vector<std::string>& args, const py::object& progress) {
    RunOptions options;
    // Parsed before the thread exists, so wrong arguments raise ValueError at once and there is
    // nothing to stop or join.
    try {
        options = parseRunOptions(args);
    } catch (const cli::UsageError& e) {
        throw py::value_error(e.what());
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::ostringstream console, errors;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<std::size_t> written{0}, total{0};
    std::exception_ptr failure;
    // Zero or less means the number was left to the program.
    const int jobs = options.jobs > 0 ? options.jobs : defaultJobCount();
    // The worker uses the locals above by reference, so this function must not be left before the
    // join. That is why the loop below catches everything and rethrows later. The worker itself
    // touches no Python object, as it never holds the interpreter lock.
    std::thread worker([&] {
        try {
            const BatchRun run = prepareBatchRun(options, errors);
            // Zero until the plan is ready; a run that fails before this reports progress(0, 0) at
            // its end.
            total = run.plan.nuclei.size();
            // Held until runNuclei has returned or thrown, so the output folder stays locked for
            // the whole run.
            const OutputFolderLock locked(run.outputDir, run.details, runInputs(run));
            RunEnvironment env;
            env.nucleusWritten = [&](std::size_t index) {
                // The index counts from 0, so writing nucleus 4 reports 5 as done.
                written = index + 1;
                cv.notify_all();
            };
            runNuclei(run, locked, console, errors, env, computeInProcess(run, stoppableMethods(stop), jobs));
        } catch (...) {
            // Only stored here; it is read after the join, when no other thread can still be
            // writing it.
            failure = std::current_exception();
        }
        // done is a plain bool guarded by this mutex. Setting it under the lock also means the
        // waiting thread cannot miss the change between its test and its sleep.
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    bool interrupted = false;
    std::size_t shown = 0;
    std::exception_ptr raised;  // by the progress callback (a KeyboardInterrupt in it too)
    try {
        for (;;) {
            bool finished = false;
            {
                py::gil_scoped_release release;
                std::unique_lock<std::mutex> lock(m);
                // The wait ends early only for done, not for a nucleus written. The loop therefore
                // comes round about every 100 ms, which limits both how often progress is called
                // and how long a Ctrl-C goes unnoticed.
                cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
                finished = done;
            }
            // Called when the count has changed and once more at the end, so the callback sees the
            // final count even if nothing is new. It runs with the interpreter lock held.
            if (!progress.is_none() && (written != shown || finished)) {
                shown = written;
                progress(shown, total.load());
            }
            if (finished) break;
            // Signal handlers run here, with the lock held; a nonzero result means one of them
            // left a Python error pending.
            if (PyErr_CheckSignals() != 0) {
                // The interpreter's error (KeyboardInterrupt) is raised
                // below, once the run has ended and its files are closed.
                interrupted = true;
                break;
            }
        }
    } catch (...) {
        // An exception from the callback is held back in the same way as Ctrl-C: the run has to be
        // stopped and joined first.
        raised = std::current_exception();
    }
    if (interrupted || raised) stop->store(true);
    {
        // The wait may last until the current microscopic call ends, so other Python threads are
        // let in meanwhile.
        py::gil_scoped_release release;
        worker.join();
    }
    // The callback's exception and the interrupt come before failure, which in these cases may be
    // no more than the RunInterrupted they caused.
    if (raised) std::rethrow_exception(raised);
    // Takes over the error that PyErr_CheckSignals left pending, so no Python call may come
    // between the two.
    if (interrupted) throw py::error_already_set();
    py::dict d;
    d["console"] = console.str();
    d["errors"] = errors.str();
    d["output_dir"] = options.outputDir;
    if (failure) {
        // Only a StopError is reworded, to carry the run's error output, and so arrives as a plain
        // RuntimeError. Other failures pass through to the translators unchanged, a ReadError for
        // example as the package's ReadError.
        try {
            std::rethrow_exception(failure);
        } catch (const StopError& e) {
            throw std::runtime_error("the run stopped: " + e.stopText() + "\n" + errors.str());
        }
    }
    return d;
}

// A command of the program in this process, its standard output returned.
py::tuple runTool(const std::string& tool, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = 0;
    {
        // A tool name other than the two throws inside this block; the lock is taken back on the
        // way out and pybind11 raises ValueError. A command that fails by its status does not
        // raise: the status is returned with both texts.
        py::gil_scoped_release release;
        if (tool == "derive") {
            status = runDeriveCommand(args, out, err);
        } else if (tool == "correct") {
            status = runCorrectCommand(args, out, err);
        } else {
            throw std::invalid_argument("no tool " + tool);
        }
    }
    return py::make_tuple(status, out.str(), err.str());
}

// ---- readers --------------------------------------------------------------

py::dict emassColumns(const analysis::EmassFile& f) {
    std::vector<long long> A, Z, line;
    std::vector<std::vector<double>> betas(kShapeColumnCount);
    std::vector<double> Esh, Eexp, Eth, Mexp, Mth;
    // Stands for a missing value, so that the columns stay equally long and purely numeric.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const analysis::EmassRow& r : f.rows) {
        A.push_back(r.A);
        Z.push_back(r.Z);
        line.push_back(r.line);
        // The computed columns and the experimental ones are blanked independently: a row can have
        // a measured mass and no theory, or the reverse.
        const bool computed = r.computed();
        // Fills all shape columns, whatever the file's NDIM; the ones it does not have are dropped
        // when the dict is built.
        for (int k = 0; k < kShapeColumnCount; ++k) {
            betas[static_cast<std::size_t>(k)].push_back(computed ? r.beta[static_cast<std::size_t>(k)].value_or(nan)
                                                                  : nan);
        }
        Esh.push_back(computed ? r.Esh.value_or(nan) : nan);
        Eth.push_back(computed ? r.Eth.value_or(nan) : nan);
        Mth.push_back(computed ? r.Mth.value_or(nan) : nan);
        Eexp.push_back(r.measured() ? r.Eexp.value_or(nan) : nan);
        Mexp.push_back(r.measured() ? r.Mexp.value_or(nan) : nan);
    }
    py::dict d;
    d["A"] = A;
    d["Z"] = Z;
    // The shape columns of the file's NDIM, by their names in the header.
    std::vector<std::string> shapeNames;
    for (const RowColumn& c : kResultRowColumns) {
        if (c.betaSlot >= 0 && f.NDIM >= c.fromNDIM) {
            d[py::str(std::string(c.format.name))] = betas[static_cast<std::size_t>(c.betaSlot)];
            shapeNames.emplace_back(c.format.name);
        }
    }
    d["Esh"] = Esh;
    d["Eexp"] = Eexp;
    d["Eth"] = Eth;
    d["Mexp"] = Mexp;
    d["Mth"] = Mth;
    d["line"] = line;
    py::dict meta;
    meta["set"] = f.setLabel;
    meta["NDIM"] = f.NDIM;
    meta["header"] = f.header;
    meta["warnings"] = f.warnings;
    meta["shape_columns"] = shapeNames;
    return py::dict(py::arg("columns") = d, py::arg("meta") = meta);
}

py::dict massTableColumns(const std::string& path, bool estimates) {
    // The optional lets the table be built inside the unlocked block and still be there after it.
    std::optional<MassTable> table;
    {
        py::gil_scoped_release release;
        table.emplace(MassTable::load(path, estimates));
    }
    std::vector<long long> A, Z, line;
    std::vector<double> M, dM;
    std::vector<bool> estimated;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const MassTableRecord& r : table->records()) {
        A.push_back(static_cast<long long>(r.A));
        Z.push_back(static_cast<long long>(r.Z));
        M.push_back(r.massExcess);
        dM.push_back(r.uncertainty.value_or(nan));
        estimated.push_back(r.estimated);
        line.push_back(r.line);
    }
    py::dict d;
    d["A"] = A;
    d["Z"] = Z;
    d["M"] = M;
    d["dM"] = dM;
    d["estimated"] = estimated;
    d["line"] = line;
    return py::dict(py::arg("columns") = d, py::arg("form") = std::string(massTableFormName(table->form())),
                    py::arg("estimates_left_out") = table->estimatesLeftOut());
}

py::dict detailsColumns(const std::string& path) {
    std::optional<fit::DetailsTable> t;
    {
        py::gil_scoped_release release;
        t.emplace(fit::readDetailsFile(path));
    }
    py::dict d;
    // Each column carries a pointer to its member of NucleusDetails, so names and values come from
    // one table and cannot drift apart.
    for (const fit::DetailsColumn& c : fit::kDetailsColumns) {
        std::vector<double> v;
        v.reserve(t->rows.size());
        for (const fit::NucleusDetails& r : t->rows) v.push_back(r.*c.member);
        d[py::str(std::string(c.name))] = v;
    }
    // Made only so that setValues can list the parameters the same way as for a set.
    PySet s{t->setLabel, t->params, t->NDIM};
    return py::dict(py::arg("columns") = d, py::arg("set") = t->setLabel, py::arg("NDIM") = t->NDIM,
                    py::arg("parameters") = setValues(s));
}

}  // namespace

PYBIND11_MODULE(_emass, m) {
    m.doc() = "The C++ layers of emass, bound for the Python package emass.";

    // Failures of the program as Python exceptions: a file that cannot be
    // read (its name and line in the message), a stop text of the model.
    // ReadError is the package's own class (emass._errors), which its readers
    // written in Python raise too: one class for every file that cannot be read.
    static PyObject* const readError = py::object(py::module_::import("emass._errors").attr("ReadError")).release().ptr();
    m.attr("ReadError") = py::handle(readError);
    static py::exception<StopError> stopError(m, "StopError", PyExc_RuntimeError);
    // pybind11 takes a plain function pointer here, so the lambda cannot capture; readError and
    // stopError are static for that reason. An exception caught by none of the clauses leaves the
    // lambda, and pybind11 passes it to the next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const ReadError& e) {
            PyErr_SetString(readError, e.what());
        } catch (const StopError& e) {
            stopError(e.stopText().c_str());
        } catch (const WriteError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const RunLockedError& e) {
            PyErr_SetString(PyExc_BlockingIOError, e.what());
        }
    });

    m.attr("NO_ENERGY") = kNoEnergyYet;
    std::vector<py::tuple> parameters;
    for (const ParameterField& f : kModelParameterFields) {
        const char* group = f.group == ParameterGroup::Macroscopic  ? "macroscopic"
                            : f.group == ParameterGroup::WoodsSaxon ? "woods_saxon"
                            : f.group == ParameterGroup::Coulomb    ? "coulomb"
                                                                    : "mirror";
        // The last entry is true for a whole-number parameter.
        parameters.push_back(py::make_tuple(std::string(f.name), group, f.real == nullptr));
    }
    m.attr("PARAMETER_FIELDS") = parameters;
    std::vector<py::tuple> columns;
    for (const RowColumn& c : kResultRowColumns) {
        columns.push_back(py::make_tuple(std::string(c.format.name), c.format.width, c.format.decimals, c.fromNDIM));
    }
    m.attr("RESULT_ROW_COLUMNS") = columns;

    // Has no constructor and read-only fields, so Python gets a set only from the three functions
    // below, which check what they are given.
    py::class_<PySet>(m, "ParameterSet")
        .def_readonly("label", &PySet::label)
        .def_readonly("ndim", &PySet::NDIM)
        .def("values", &setValues);
    m.def("builtin_set", &builtinSet);
    m.def("user_set_from_file", &userSetFromFile);
    m.def("user_set_from_values", &userSetFromValues);

    m.def("ground_state", &groundState);
    std::vector<py::tuple> runOptions;
    // Exports the command's own option table, so the Python side need not keep a second list.
    for (const cli::OptionSpec& o : runOptionTable()) runOptions.push_back(py::make_tuple(o.name, o.valued));
    m.attr("RUN_OPTIONS") = runOptions;
    py::class_<NucleusEnergy>(m, "NucleusEnergy")
        .def(py::init<const PySet&, int, int>())
        .def("energy", &NucleusEnergy::energy)
        .def("evaluate", &NucleusEnergy::evaluate)
        .def("surface", &NucleusEnergy::surface)
        .def("time_cpp_calls", &NucleusEnergy::timeCppCalls);
    m.def("levels", &levels);
    m.def("run_command", &runCommandInProcess);
    m.def("run_tool", &runTool);
    // Reading from a path and from text share emassColumns, so both return the same columns and
    // meta.
    m.def("read_emass", [](const std::string& path) { return emassColumns(analysis::loadEmassFile(path)); });
    m.def("read_emass_text",
          [](const std::string& text, const std::string& name) { return emassColumns(analysis::readEmassFile(text, name)); });
    m.def("read_mass_table", &massTableColumns);
    m.def("read_details", &detailsColumns);
    m.def("default_jobs", [] { return defaultJobCount(); });
}

/*
 * Fits macroscopic parameters to the masses of a reference table and writes a parameter file and
 * its covariance. fitOptionsOf turns a parsed line into FitOptions for both public entry points,
 * and fitAndWrite does the work in an order that matters: file roles are checked, inputs read and
 * matched with each other, the fit solved, both results staged, the report printed, and only then
 * are the files committed. An exception before that last step leaves earlier results in place. The
 * lists in a FitResult (free, errors, covariance, correlation) share one order, that of the free
 * parameters, on which the report and the covariance text rely.
 */
#include "cli/fit_command.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>

#include "analysis/fit_regions.hpp"
#include "cli/command_line.hpp"
#include "cli/command_support.hpp"
#include "io/message_text.hpp"
#include "core/errors.hpp"
#include "fit/covariance_file.hpp"
#include "fit/details_file.hpp"
#include "fit/fit_data.hpp"
#include "fit/fit_parameters.hpp"
#include "fit/least_squares.hpp"
#include "io/text.hpp"
#include "io/free_form.hpp"
#include "io/output_files.hpp"
#include "program/dialogue.hpp"
#include "program/mass_table.hpp"
#include "program/mass_table_forms.hpp"
#include "program/parameter_sets.hpp"

namespace emass {
namespace {

// The prior widths, plausible ranges and warning limits are quoted as text and no code below uses
// them, so a change to the values the fit applies must be repeated here by hand.
constexpr const char* kUsage =
    "usage: emass fit DETAILS --reference TABLE --out FILE [options]\n"
    "\n"
    "Fits the macroscopic parameters (av, as, ac, csym, kappa, apair, g1, g2, c1)\n"
    "to the experimental energies of a mass table, at the equilibrium shapes and\n"
    "shell corrections of a run (DETAILS, written by emass run --details): the\n"
    "sum of the squared deviations of Eth from Eexp over the nuclei of DETAILS\n"
    "that the table has, with N and Z of at least 8, is made least (GSL's\n"
    "trust-region least squares). A change of csym or kappa also moves the\n"
    "Woods-Saxon depths and new parameters move the shapes: a new run with the\n"
    "fitted set and a new fit refine it (tools/self_consistent_fit.sh).\n"
    "\n"
    "Prints each parameter with its standard error (from the covariance, scaled\n"
    "by the residual variance), their correlations and the rms of Eth - Eexp\n"
    "before and after. Writes FILE as the parameter file of the set USER\n"
    "(emass run --set USER --input-kr FILE) with the Woods-Saxon parameters,\n"
    "ZCOUL and IMIRR of the start set, and the covariance of the free parameters\n"
    "beside it.\n"
    "\n"
    "  --reference TABLE    the experimental mass table, in any form emass run\n"
    "                       reads (A Z mass-excess records as AME2003.dat, an\n"
    "                       atomic-mass evaluation file as mass.mas20, a Z N M\n"
    "                       table)\n"
    "  --estimates          fit the estimated (#) masses of an evaluation file\n"
    "                       too (left out by default)\n"
    "  --out FILE           the fitted parameter file of the set USER\n"
    "  --covariance FILE    where the covariance goes (default: FILE.cov)\n"
    "  --free LIST          the parameters to fit, separated by commas, or all\n"
    "                       (default all)\n"
    "  --start KR|KR*|FILE  the start values, and the values of the parameters\n"
    "                       that are not free: a built-in set or a parameter file\n"
    "                       of the set USER; its Woods-Saxon parameters and IMIRR\n"
    "                       must be those DETAILS were computed with (default:\n"
    "                       the set of DETAILS)\n"
    "  --weights none|exp[:MODEL_MEV]\n"
    "                       none (default): every nucleus counts alike; exp: each\n"
    "                       deviation is divided by the experimental uncertainty\n"
    "                       and MODEL_MEV added in quadrature (default 0); needs\n"
    "                       a table that gives uncertainties (an evaluation file)\n"
    "  --prior default|none default: a Gaussian prior on each free parameter,\n"
    "                       centred on the start set, of width (one standard\n"
    "                       deviation) av 0.5, as 2, ac 0.05, csym 3, kappa 0.5,\n"
    "                       apair 1.5, g1 0.01, g2 0.3, c1 0.2, against deviations\n"
    "                       of the size the fit without priors leaves (their\n"
    "                       uncertainties with --weights exp); it keeps a fit to\n"
    "                       few nuclei near the start and leaves a fit to the\n"
    "                       chart where the data put it. none: plain least squares\n"
    "  --at-start           take no step: FILE keeps the start set's values and\n"
    "                       the covariance is the one the data give them there\n"
    "                       (error bars of a published set, for emass derive\n"
    "                       --covariance; with --prior none, the data alone)\n"
    "  -h, --help           this text\n"
    "\n"
    "The report gives the condition number of the problem and warns (on standard\n"
    "error too) of a parameter that moved by more than 3 of its standard errors,\n"
    "or that left its plausible range (av -17.5..-14, as 14..23, ac 0.6..0.85,\n"
    "csym 22..38, kappa 0..3, apair -9..-2, g1 -0.02..0.05, g2 -1.5..0.5,\n"
    "c1 0.3..1.2), and of a condition number above 1e4.\n"
    "\n"
    "Exit status: 0 done; 2 an input could not be read or does not belong to the\n"
    "others (a damaged details file, one from another set, a table without its\n"
    "nuclei); 4 a result file could not be written; 5 the fit was refused\n"
    "(parameters the data cannot tell apart, a parameter no energy depends on,\n"
    "too few nuclei, no convergence); 64 a bad command line; 75 an output is a\n"
    "file another run is writing, or in its folder. On every error (standard\n"
    "output lost included) neither FILE nor the covariance is written.\n"
    "\n"
    "example: emass fit chart/details.txt --reference data/AME2003.dat --out chart/fit.kr --free av,as,csym,kappa\n";

// Ends the reading of a bad command line. [[noreturn]] records that control does not come back, so
// the code after a call may take its check as passed.
[[noreturn]] void refuse(const std::string& message) { throw FitUsageError(message); }

using io::text::full;

// A width of 0 means no padding, as in running text; the correlation table uses 8 to line up its
// cells. Output longer than 63 characters is cut, never written past the buffer.
std::string fixed(double v, int width, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%*.*f", width, decimals, v);
    return b;
}

// The experimental energy of the first record of every nucleus of the
// reference table.
fit::ReferenceEnergies referenceEnergies(const MassTable& table) {
    // The key is (A, Z). emplace leaves an existing key alone, which is what lets the first record
    // win over a later one. The mass excess is converted to an energy, while its uncertainty is
    // passed on unchanged.
    fit::ReferenceEnergies energies;
    for (const MassTableRecord& r : table.records()) {
        energies.emplace(std::pair{r.A, r.Z},
                         fit::ReferenceEnergy{experimentalEnergy(r.A, r.Z, r.massExcess), r.uncertainty, r.estimated});
    }
    return energies;
}

// Names the start set in the report and in errors: KR stays KR, and a file chart/fit.kr becomes
// "USER (chart/fit.kr)".
std::string setName(const std::string& start) {
    return start == "KR" || start == "KR*" ? start : "USER (" + start + ")";
}

// Resolves --start to parameters. The two built-in names must match exactly, capitals included;
// other text is a path, so a file that is itself called KR can be reached as ./KR.
ModelParameters startSet(const std::string& start) {
    if (start == "KR") return krParameterSet().params;
    if (start == "KR*") return krStarParameterSet().params;
    // On some platforms a directory opens as a stream and fails only when read, which would give a
    // misleading message. The error_code form does not throw: if the test itself fails it yields
    // false, and the open below reports the trouble.
    std::error_code ec;
    if (std::filesystem::is_directory(start, ec)) throw ReadError(start, "is a directory, not a parameter file");
    std::ifstream file(start, std::ios::binary);
    if (!file) throw ReadError(start, "the parameter file of the set USER cannot be opened");
    io::FreeFormReader in(file, start);
    return readUserParameters(in);
}

// Builds the text of the covariance file and writes nothing itself. `count` is the number of
// nuclei fitted, not the number of rows in the details.
std::string covarianceFile(const fit::FitResult& r, const FitOptions& o, std::size_t count) {
    fit::CovarianceFile c;
    c.details = o.details;
    c.reference = o.reference;
    c.nuclei = static_cast<long long>(count);
    // The model uncertainty is recorded even when the line said plain exp, so the file shows the
    // value that was in force.
    c.weights = o.weighted ? "exp:" + full(o.modelUncertainty) : "none";
    c.rmsBefore = r.rmsBefore;
    c.rmsAfter = r.rmsAfter;
    c.residualVariance = r.residualVariance;
    c.free = r.free;
    // k is the index in the full parameter list, while the place in `values` is the place in
    // r.free. The errors and the covariance follow the same order, so the loop must not be sorted
    // or filtered differently.
    for (int k : r.free) c.values.push_back(fit::fitParameterValue(r.fitted, k));
    c.errors = r.errors;
    c.covariance = r.covariance;
    return fit::covarianceText(c);
}

// The rms before and after over the nuclei of each region of the chart, the
// regions of emass stats.
std::string regionTable(const fit::FitResult& r, const std::vector<fit::FitObservation>& obs) {
    // The titles are spaced by hand to the widths in the formats below (27, 7, 8 and 8); change
    // them together.
    std::ostringstream s;
    s << "region                       nuclei   before    after\n";
    for (const analysis::RegionFitRms& g : analysis::fitRmsByRegion(r, obs)) {
        char line[128];
        // The rms of no nuclei is undefined, so an empty region keeps its line with dashes instead
        // of showing a number.
        if (g.count == 0) {
            std::snprintf(line, sizeof line, "%-27s %7d %8s %8s\n", g.region.c_str(), 0, "-", "-");
        } else {
            std::snprintf(line, sizeof line, "%-27s %7zu %8.4f %8.4f\n", g.region.c_str(), g.count, g.before,
                          g.after);
        }
        s << line;
    }
    return s.str();
}

// Builds the whole report as one string and touches neither streams nor files. `used` counts the
// fitted nuclei, `rows` the rows of the details, and `light` and `absent` two reasons for leaving
// rows out.
std::string report(const fit::FitResult& r, const FitOptions& o, const std::string& startName, std::size_t used,
                   std::size_t rows, std::size_t light, std::size_t absent,
                   const std::vector<fit::FitObservation>& observations) {
    std::ostringstream s;
    s << "emass fit: " << used << " nuclei of " << io::escapedName(o.details) << " with masses in "
      << io::escapedName(o.reference)
      << " (N, Z >= 8)";
    if (light + absent > 0) {
        s << "; of its " << rows << " rows " << light << " with N or Z below 8 and " << absent
          << " not in the table are left out";
    }
    s << "\n";
    s << "start set: " << startName << "\n";
    // The two uncertainties add as squares: 0.03 MeV from experiment and 0.4 MeV from the model
    // give a weight of 1 / (0.0009 + 0.16), about 6.2 per MeV^2. A model uncertainty thus keeps
    // very precise masses from dominating the sum.
    s << "weights: "
      << (o.weighted ? "1 / (experimental uncertainty^2 + " + full(o.modelUncertainty) + "^2 MeV^2)" : "none") << "\n";
    s << "least squares: " << r.iterations << " iterations, " << r.stopReason << "\n";
    s << "priors: "
      << (r.priors ? "Gaussian, centred on the start set (--prior default)" : "none (--prior none)") << "\n";
    char condition[64];
    // The number can span many orders of magnitude, so it gets four significant digits: 12345.6
    // prints as 1.235e+04.
    std::snprintf(condition, sizeof condition, "%.4g", r.conditionNumber);
    s << "condition number (Jacobian, columns scaled): " << condition << "\n\n";
    s << "parameter                start                fitted       standard error\n";
    for (int k = 0; k < fit::kFitParameterCount; ++k) {
        char line[160];
        // r.errors has entries for free parameters only. With r.free = {0, 3}, parameter 3 is
        // found at position 1 and takes r.errors[1]; indexing with k would read past the end.
        const auto it = std::find(r.free.begin(), r.free.end(), k);
        if (it != r.free.end()) {
            std::snprintf(line, sizeof line, "%-9s %20.10f  %20.10f  %16.10f\n",
                          std::string(fit::kFitParameterNames[k]).c_str(), fit::fitParameterValue(r.start, k),
                          fit::fitParameterValue(r.fitted, k),
                          r.errors[static_cast<std::size_t>(it - r.free.begin())]);
        } else {
            // A fixed parameter has no standard error, so its start value is shown with a mark in
            // the fitted column.
            std::snprintf(line, sizeof line, "%-9s %20.10f  %20s\n", std::string(fit::kFitParameterNames[k]).c_str(),
                          fit::fitParameterValue(r.start, k), "(fixed)");
        }
        s << line;
    }
    s << "\nrms of Eth - Eexp (MeV): before " << fixed(r.rmsBefore, 0, 4) << ", after " << fixed(r.rmsAfter, 0, 4)
      << "\n";
    s << "\nrms of Eth - Eexp (MeV) by region\n" << regionTable(r, observations);
    // Without weights the squared deviations carry MeV^2 and are no chi-square, so the line is
    // left out. The degrees of freedom are nuclei minus free parameters, 2000 - 9 = 1991 for
    // example; priors are not counted. The subtraction is unsigned and needs at least as many
    // nuclei as free parameters.
    if (o.weighted) {
        s << "chi-square: before " << fixed(r.chi2Before, 0, 3) << ", after " << fixed(r.chi2After, 0, 3) << " ("
          << used - r.free.size() << " degrees of freedom)\n";
    }
    // A single parameter correlates only with itself, so its matrix would say nothing.
    if (r.free.size() > 1) {
        // Nine blanks match the %-9s row names below, and the %8s titles match the cells of width
        // 8 printed by fixed().
        s << "\ncorrelations\n" << std::string(9, ' ');
        for (int k : r.free) {
            char cell[16];
            std::snprintf(cell, sizeof cell, "%8s", std::string(fit::kFitParameterNames[k]).c_str());
            s << cell;
        }
        s << "\n";
        // Prints the full square matrix, both halves, with rows and columns in the order of
        // r.free.
        for (std::size_t a = 0; a < r.free.size(); ++a) {
            char cell[16];
            std::snprintf(cell, sizeof cell, "%-9s", std::string(fit::kFitParameterNames[r.free[a]]).c_str());
            s << cell;
            for (std::size_t b = 0; b < r.free.size(); ++b) s << fixed(r.correlation[a][b], 8, 3);
            s << "\n";
        }
    }
    return s.str();
}

}  // namespace

const char* fitUsageText() { return kUsage; }

namespace {

// One table serves parseFitOptions and runFitCommand, so both accept the same line. It is static,
// which keeps the returned reference valid. The first name is the one looked up: --out from the
// usage text is found as --output.
const std::vector<cli::OptionSpec>& fitOptionTable() {
    static const std::vector<cli::OptionSpec> options = {
        {"--reference", {"--mass-table"}}, {"--output", {"--out"}}, {"--covariance", {}}, {"--free", {}},
        {"--start", {}},                   {"--weights", {}},       {"--estimates", {}, false},
        {"--prior", {}},                   {"--at-start", {}, false}};
    return options;
}

// Turns a parsed line into FitOptions and refuses what can be judged without opening a file.
// Fields the line does not mention keep the defaults of FitOptions.
FitOptions fitOptionsOf(const cli::ParsedLine& c) {
    FitOptions o;
    // Help and version return at once, before the tests for required arguments; otherwise `emass
    // fit --help` would be refused for lacking a details file.
    o.help = c.help || c.version;
    if (o.help) return o;
    if (c.positional.size() > 1) {
        refuse("one details file only (\"" + c.positional[0] + "\" and \"" + c.positional[1] + "\")");
    }
    if (c.positional.empty()) refuse("the details file is missing");
    o.details = c.positional.front();
    o.reference = c.value("--reference").value_or("");
    o.out = c.value("--output").value_or("");
    o.covariance = c.value("--covariance").value_or("");
    o.estimates = c.has("--estimates");
    o.atStart = c.has("--at-start");
    // Stays unset when not given, which later means the parameters recorded in the details file.
    o.start = c.value("--start");
    if (const auto free = c.value("--free")) {
        o.free = *free;
        try {
            // Parsed here only to find mistakes; the result is dropped and fitAndWrite parses the
            // text again. A bad name is thus reported as a command-line error before any file is
            // read, not as a failure of the fit.
            fit::parseFreeParameterList(o.free);
        } catch (const std::invalid_argument& e) {
            refuse(std::string("--free: ") + e.what());
        }
    }
    if (const auto prior = c.value("--prior")) {
        if (*prior != "default" && *prior != "none") refuse("--prior is default or none, not \"" + *prior + "\"");
        o.priors = *prior == "default";
    }
    if (const auto weights = c.value("--weights")) {
        const std::string& w = *weights;
        if (w == "none") {
            o.weighted = false;
        } else if (w == "exp") {
            o.weighted = true;
        } else if (w.rfind("exp:", 0) == 0) {
            // substr(4) skips "exp:", so exp:0.4 leaves 0.4 to be read as a number.
            o.weighted = true;
            const double v = cli::realOption("--weights exp:MODEL_MEV", w.substr(4));
            // The negated >= refuses NaN along with negative values. 0 is valid and leaves the
            // experimental uncertainty alone.
            if (!(v >= 0.0)) {
                refuse("--weights exp:MODEL_MEV needs a model uncertainty of 0 MeV or more, not \"" + w.substr(4) +
                       "\"");
            }
            o.modelUncertainty = v;
        } else {
            refuse("--weights is none, exp or exp:MODEL_MEV, not \"" + w + "\"");
        }
    }
    if (o.reference.empty()) refuse("--reference TABLE is missing");
    if (o.out.empty()) refuse("--output FILE is missing");
    // Must follow the test of --output, since the name is built from it: chart/fit.kr gives
    // chart/fit.kr.cov.
    if (o.covariance.empty()) o.covariance = o.out + ".cov";
    return o;
}

// Every file the fit reads and writes, checked before anything is read: no
// output onto an input or onto the other output, no special file replaced.
void checkFitFiles(const FitOptions& o) {
    io::CommandFiles files;
    files.reads(o.details, "the details file");
    files.reads(o.reference, "the --reference table");
    // The built-in names are not paths, so only another start value is entered as an input; this
    // is what protects a start file from being overwritten by the result.
    if (o.start && *o.start != "KR" && *o.start != "KR*") files.reads(*o.start, "the --start file");
    files.writes(o.out, "--output");
    files.writes(o.covariance, "--covariance");
}

// Reads the inputs, fits, and writes both files; the report on `out`.
int fitAndWrite(const FitOptions& o, std::ostream& out, std::ostream& errors) {
    checkFitFiles(o);
    const fit::DetailsTable details = fit::readDetailsFile(o.details);
    fit::checkDetailsRows(details, o.details);
    // A start set changes where the fit begins, the centre of the priors and the values of the
    // parameters held fixed.
    const ModelParameters start = o.start ? startSet(*o.start) : details.params;
    const std::string startName = o.start ? setName(*o.start) : details.setLabel + " (from " + o.details + ")";
    // The shell corrections in the details are taken as given and not recomputed, so they suit
    // only a start set with the same Woods-Saxon parameters and IMIRR. Another set would fit
    // energies that no run produces.
    fit::checkSameShellCorrectionSet(details.params, start, o.details, startName);

    const fit::Weighting weighting{o.weighted, o.modelUncertainty};
    // Pairs the rows of the details with the reference energies. Besides the observations it
    // returns the counts of rows left out, which the report needs later.
    const fit::FitSelection selection = fit::selectObservations(
        details, referenceEnergies(MassTable::load(o.reference, o.estimates)), weighting, o.details, o.reference);
    const std::vector<fit::FitObservation>& observations = selection.observations;

    fit::FitResult result;
    try {
        // The list of free parameters was already checked with the options, so what is caught here
        // is the fit itself giving up. It becomes a refusal, distinct from an input that cannot be
        // read.
        result = fit::fitParameters(observations, start, fit::parseFreeParameterList(o.free),
                                    fit::fitControls(o.priors, weighting, o.atStart));
    } catch (const fit::FitError& e) {
        throw RefusedError("the fit is refused: " + std::string(e.what()) + "; " + o.out + " is not written");
    }

    // Both files are written in full beside their places before either
    // takes its name; on any failure neither is changed.
    io::StagedFiles files;
    // Staging before the report means that a full disk or an unwritable folder shows up before
    // anything is printed.
    files.stage(o.covariance, covarianceFile(result, o, observations.size()));
    files.stage(o.out, fit::userParameterFile(result.fitted));
    out << report(result, o, startName, observations.size(), details.rows.size(), selection.light, selection.absent,
                  observations);
    const std::vector<std::string> warnings = fit::fitWarnings(result);
    if (!warnings.empty()) out << "\n";
    // Warnings go to both streams, so they stay in a saved report and are still seen when `out` is
    // redirected.
    for (const std::string& w : warnings) {
        out << "warning: " << w << "\n";
        errors << "emass fit: warning: " << w << "\n";
    }
    if (selection.estimated > 0) out << "\n" << selection.estimated << " of the nuclei have estimated masses (--estimates)\n";
    // Part of the report, hence printed ahead of the commit below, which waits until the report
    // has been delivered.
    out << "\nwrote " << io::escapedName(o.out) << " (set USER) and " << io::escapedName(o.covariance) << "\n";
    // They take their names only once the report is out.
    cli::commitAfterOutput(out, files, errors, "emass fit",
                           io::escapedName(o.out) + " and " + io::escapedName(o.covariance) + " are");
    return 0;
}

}  // namespace

// Gives the options without running the fit, with the same table and checks as the command. It
// opens no file, and a bad line leaves as an exception.
FitOptions parseFitOptions(const std::vector<std::string>& args) {
    return fitOptionsOf(cli::parseCommandLine(args, fitOptionTable()));
}

// The options are read outside the try, so errors of the command line keep their own wording; only
// the reading of files gets the addition below.
int runFitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& errors) {
    return cli::runCommand("fit", kUsage, fitOptionTable(), args, out, errors, [&](const cli::ParsedLine& c) {
        const FitOptions o = fitOptionsOf(c);
        try {
            return fitAndWrite(o, out, errors);
        } catch (const ReadError& e) {
            // Rebuilds the error with the same source and adds that the result file was left
            // alone. A refused fit gets the same ending in fitAndWrite.
            throw ReadError(e.source(), e.message() + "; " + o.out + " is not written");
        }
    });
}

}  // namespace emass

/*
 * Checks a derive command line, loads one result table and writes to `out` either its own rows or
 * the quantities derived from it, as text, CSV or JSON. The options are checked before the table
 * is opened, so a bad line costs no reading. On the derived path the optional parts
 * (uncertainties, alpha half-lives, levels) are gathered in one DerivedColumns, which points at
 * locals that must live until the final writeTable. Levels need the parameters of the run itself;
 * runParameters recovers them and compares them with the header of the table before a level is
 * computed.
 */
#include "cli/derive_command.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "analysis/derive.hpp"
#include "analysis/emass_file.hpp"
#include "analysis/parametric_uncertainty.hpp"
#include "analysis/ground_state_spins.hpp"
#include "cli/command_line.hpp"
#include "cli/command_support.hpp"
#include "cli/pairing_options.hpp"
#include "core/errors.hpp"
#include "fit/covariance_file.hpp"
#include "fit/details_file.hpp"
#include "program/parameter_sets.hpp"
#include "program/result_records.hpp"
#include "runtime/run_record.hpp"

namespace emass {
namespace {

// The defaults quoted here (0.15, 4.8, bcs, one thread) are plain text. The values in force come
// from LevelSettings and from the code below, so a change there must be repeated here by hand.
constexpr const char* kUsage =
    "usage: emass derive EMASS.DAT [--reference TABLE] [--estimates] [--csv|--json] [--rows]\n"
    "                    [--covariance FILE [--details FILE]] [--alpha]\n"
    "                    [--levels|--spherical-levels [--spherical-below B] [--jobs N]\n"
    "                     [--spin-rule next-level|quasiparticle [--pairing M] [--pairing-gap R]]]\n"
    "\n"
    "For every nucleus of a result table: the one- and two-neutron and one- and\n"
    "two-proton separation energies, Q-alpha, Q-beta-minus and Q-EC, for the theory\n"
    "(from Eth) and for experiment, and their difference theory - experiment (MeV):\n"
    "\n"
    "  S1n = M(Z,N-1) + M(n) - M(Z,N)        S2n = M(Z,N-2) + 2 M(n) - M(Z,N)\n"
    "  S1p = M(Z-1,N) + M(1H) - M(Z,N)       S2p = M(Z-2,N) + 2 M(1H) - M(Z,N)\n"
    "  Qalpha = M(Z,N) - M(Z-2,N-2) - M(4He) QbetaMinus = M(Z,N) - M(Z+1,N-1)\n"
    "  QEC = M(Z,N) - M(Z-1,N+1)\n"
    "\n"
    "M are atomic mass excesses: for the theory Eth - 0.7824552 Z + 8.0713984 A\n"
    "(the run's Mth), for experiment those of the reference table; M(n), M(1H) and\n"
    "M(4He) are those of the 2020 evaluation. A value is missing unless both nuclei\n"
    "have a mass: empty in CSV, null in JSON, - in text; never 0.\n"
    "\n"
    "  --reference TABLE  experimental masses from this mass table (any form emass\n"
    "                     reads; default: the Mexp of the rows of EMASS.DAT whose\n"
    "                     nucleus was in the run's table, Eexp and Mexp not both 0);\n"
    "                     a table with uncertainties (an evaluation file) adds\n"
    "                     M_exp_err and the _exp_err of every quantity\n"
    "  --estimates        take the estimated (#) values of an evaluation file too\n"
    "  --csv, --json      comma-separated values or JSON instead of aligned text\n"
    "  --rows             the rows of EMASS.DAT themselves, with named columns\n"
    "  --covariance FILE  add the parametric uncertainties M_th_err, S2n_th_err and\n"
    "                     Qalpha_th_err (one standard deviation) from the covariance\n"
    "                     of a fit (emass fit writes it beside its parameter file):\n"
    "                     g^T C g with g the derivatives of the quantity with respect\n"
    "                     to the free parameters at each nucleus's shape and shell\n"
    "                     corrections; EMASS.DAT must be a run with the fitted set\n"
    "  --details FILE     the details of that run (emass run --details; default:\n"
    "                     details.txt beside EMASS.DAT)\n"
    "  --alpha            add log10T_alpha_th and log10T_alpha_exp: log10 of the\n"
    "                     partial alpha half-life (s) from Qalpha_th and Qalpha_exp\n"
    "                     by Royer's formula, J. Phys. G 26 (2000) 1149, with the\n"
    "                     constants of its four classes of (Z, N) parities; their\n"
    "                     _err from the uncertainty of Q where it is given\n"
    "  --levels           add the ground-state spin and parity (Jpi_th, twoJ_th,\n"
    "                     parity_th, spin_rule) and the level of each odd nucleon\n"
    "                     (level, e, twoOmega, parity, Omega_pi, label as in\n"
    "                     Omega[N nz Lambda], nlj, nljWeight, degenerate; _n, _p),\n"
    "                     computed at the shape of each row with the run's set\n"
    "                     (KR, KR*; USER from EMASS.SETTINGS beside EMASS.DAT),\n"
    "                     at the sphere where |Beta2| < B: the odd nucleon is in\n"
    "                     the level above the pairs; odd A: its Omega and parity,\n"
    "                     or its j at the sphere; odd-odd deformed: the\n"
    "                     Gallagher-Moszkowski K\n"
    "  --spherical-levels the same at the sphere (beta = 0) for every row: the\n"
    "                     baseline without deformation\n"
    "  --spin-rule RULE   which level the odd nucleon takes: next-level (the\n"
    "                     default) the level above the pairs; quasiparticle the\n"
    "                     level whose blocking gives the lowest energy when the\n"
    "                     other nucleons of the pairing window pair (blocked\n"
    "                     pairing with the strength of the pairing correction at\n"
    "                     that shape); spin_rule then ends in -qp, and qpGain,\n"
    "                     qpGap (MeV) are added for each kind\n"
    "  --pairing M        the pairing of the quasiparticle rule: bcs (default) or\n"
    "                     lipkin-nogami\n"
    "  --pairing-gap R    its average gap R / n^(1/3) MeV (default 4.8)\n"
    "  --spherical-below B  the |Beta2| below which a nucleus is taken as\n"
    "                     spherical (default 0.15)\n"
    "  --jobs N           compute the levels on N threads (default 1; the same\n"
    "                     output)\n"
    "  -h, --help         this text\n"
    "\n"
    "The output goes to standard output with its notes (sources, formulas, units):\n"
    "text with # lines above the names; CSV with the names on its first line and\n"
    "the # lines below them, for pandas.read_csv(FILE, comment=\"#\") or\n"
    "numpy.genfromtxt(FILE, delimiter=\",\", names=True); JSON with \"notes\",\n"
    "\"columns\" and \"rows\", for pandas.DataFrame(json.load(f)[\"rows\"]).\n"
    "\n"
    "Exit status: 0 done; 2 a file could not be read; 4 the output could not be\n"
    "written; 64 a bad command line; 70 an internal failure (docs/exit-status.md).\n"
    "\n"
    "example: emass derive chart/EMASS.DAT --reference data/mass.mas20 --csv > chart/derived.csv\n";

// The parameters of the set that made the run, for computing its levels: a
// built-in set by its label, the set USER from the settings kept beside the
// file. Either way the header of the file must print them as they are.
ModelParameters runParameters(const analysis::EmassFile& file, const std::filesystem::path& path) {
    // Both branches below fill `params` and `from`; `from` only words the error raised when the
    // header disagrees.
    ModelParameters params{};
    std::string from;
    // A label without a key takes the same way as USER: its parameters are looked for in the
    // settings beside the file.
    const std::optional<long long> key = parameterSetKey(file.setLabel);
    if (key && *key != kUserSetKey) {
        params = chooseParameterSet(*key, nullptr, [] { return 0; }).params;
        from = "the built-in set " + file.setLabel;
    } else {
        // A bare name such as EMASS.DAT has an empty parent path; "." stands for the current
        // folder, and the messages then show the settings with a leading ./ as well.
        std::filesystem::path folder = path.parent_path();
        if (folder.empty()) folder = ".";
        const std::optional<std::string> text = readRunRecord(folder);
        const std::string settings = (folder / kRunSettingsFile).string();
        // Without the settings there is nothing to compute the levels from. The error is charged
        // to the result table, since that is the file the user named, and tells where the settings
        // were expected.
        if (!text) {
            throw ReadError(file.name, "is a run of the set " + file.setLabel +
                                           ": its levels need the parameters of the set, kept in " + settings +
                                           ", which is missing");
        }
        params = recordedParameters(*text, settings);
        from = "the parameters of " + settings;
    }
    // The file's header runs to the blank line above the column names.
    const auto trimmed = [](std::string t) {
        while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
        // Newlines and spaces go from the end alone; blanks in front of or inside the header still
        // count in the comparison below.
        return t;
    };
    // The header is printed anew from the recovered parameters and compared as text. This catches
    // a built-in set whose values have changed since the run, or settings left by another run in
    // the same folder. A difference too small to show in the printed digits passes.
    if (trimmed(parameterHeader(file.setLabel, params).text) != trimmed(file.header)) {
        throw ReadError(file.name, "its header does not print the parameters of " + from +
                                       ": the levels would not be those of its run");
    }
    return params;
}

}  // namespace

// The text is a constant of the program, so the pointer stays valid and the caller frees nothing.
const char* deriveUsageText() { return kUsage; }

// The whole command is one lambda handed to cli::runCommand with the option table and the usage
// text. The lambda returns 0 or throws, and works in a fixed order: combinations of options, their
// values, the files, and the output last.
int runDeriveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The inner braces hold other spellings of an option, and a false marks a switch without a
    // value. Lookups use the first name, so --mass-table is found under --reference.
    const std::vector<cli::OptionSpec> options = {
        {"--reference", {"--mass-table"}}, {"--covariance", {}}, {"--details", {}},
        {"--estimates", {}, false},        {"--csv", {}, false}, {"--json", {}, false},
        {"--rows", {}, false},             {"--alpha", {}, false}, {"--levels", {}, false},
        {"--spherical-levels", {}, false}, {"--spherical-below", {}}, {"--jobs", {}},
        {"--spin-rule", {}},               {"--pairing", {}},      {"--pairing-gap", {}}};
    return cli::runCommand("derive", kUsage, options, args, out, err, [&](const cli::ParsedLine& c) {
        if (c.positional.size() != 1) throw cli::UsageError("give one result table (EMASS.DAT)");
        if (c.has("--csv") && c.has("--json")) throw cli::UsageError("--csv and --json exclude each other");
        // The rows are exported from the file alone, so a reference table could change nothing;
        // the combination is refused rather than ignored.
        if (c.has("--rows") && (c.value("--reference") || c.has("--estimates"))) {
            throw cli::UsageError("--rows exports the file as it stands: no --reference or --estimates");
        }
        if (c.has("--rows") && c.value("--covariance")) {
            throw cli::UsageError("--covariance adds to the derived table, not to --rows");
        }
        // The details are read only together with a covariance, so the option alone would have no
        // effect.
        if (c.value("--details") && !c.value("--covariance")) {
            throw cli::UsageError("--details is for the uncertainties of --covariance");
        }
        const bool levels = c.has("--levels") || c.has("--spherical-levels");
        if (c.has("--levels") && c.has("--spherical-levels")) {
            throw cli::UsageError("--levels and --spherical-levels exclude each other");
        }
        if (c.has("--rows") && (levels || c.has("--alpha"))) {
            throw cli::UsageError("--levels, --spherical-levels and --alpha add to the derived table, not to --rows");
        }
        // When both options are given without levels, the message names --jobs.
        if (!levels && (c.value("--spherical-below") || c.value("--jobs"))) {
            throw cli::UsageError(c.as(c.value("--jobs") ? "--jobs" : "--spherical-below") +
                                  " is for the levels of --levels or --spherical-levels");
        }
        if (!levels && c.value("--spin-rule")) {
            throw cli::UsageError("--spin-rule is for the levels of --levels or --spherical-levels");
        }
        analysis::LevelSettings levelSettings;
        levelSettings.atSphere = c.has("--spherical-levels");
        const std::optional<std::string> spinRule = c.value("--spin-rule");
        if (spinRule && *spinRule != "next-level" && *spinRule != "quasiparticle") {
            throw cli::UsageError(c.as("--spin-rule") + " takes next-level or quasiparticle, not \"" + *spinRule +
                                  "\"");
        }
        // False also when --spin-rule is absent, so the pairing options are refused with the
        // default rule as they are with an explicit next-level.
        const bool quasiparticle = spinRule && *spinRule == "quasiparticle";
        if (!quasiparticle && (c.value("--pairing") || c.value("--pairing-gap"))) {
            throw cli::UsageError(c.as(c.value("--pairing") ? "--pairing" : "--pairing-gap") +
                                  " is for --spin-rule quasiparticle");
        }
        if (quasiparticle) {
            levelSettings.rule.choice = OddLevelChoice::quasiparticle;
            // The method falls back to bcs here, while a missing gap is passed on as missing and
            // left to pairingOptions.
            PairingSettings pairing = pairingOptions(c.value("--pairing").value_or("bcs"), c.value("--pairing-gap"));
            // pairingOptions can return settings that are switched off. Blocked pairing needs a
            // method that pairs, so they are refused before any file is read.
            if (!pairing.enabled()) {
                throw cli::UsageError("--pairing none leaves the quasiparticle rule no pairing: give bcs or "
                                      "lipkin-nogami");
            }
            levelSettings.rule.pairing = pairing;
        }
        if (const auto b = c.value("--spherical-below")) {
            levelSettings.sphericalBelow = cli::realOption(c.as("--spherical-below"), *b);
            // Written as a negated >= so that NaN is refused too; a plain < 0 would let it
            // through. A limit of 0 is allowed: no |Beta2| lies below it, so no row is taken as
            // spherical.
            if (!(levelSettings.sphericalBelow >= 0.0)) {
                throw cli::UsageError(c.as("--spherical-below") + " " + *b + ": give a |Beta2| of 0 or more");
            }
        }
        if (const auto j = c.value("--jobs")) {
            // The bounds 1 and 1024 keep the value well inside the range of int, so the cast loses
            // nothing.
            levelSettings.jobs = static_cast<int>(cli::wholeOption(c.as("--jobs"), *j, 1, 1024));
        }
        // The option selects records of a reference table; without one, the experimental masses
        // come from the result table itself.
        if (c.has("--estimates") && !c.value("--reference")) {
            throw cli::UsageError("--estimates is for a --reference table");
        }
        // Text is the fallback. The order of the two tests does not matter, since --json with
        // --csv was refused above.
        const analysis::OutputFormat format = c.has("--json")  ? analysis::OutputFormat::json
                                              : c.has("--csv") ? analysis::OutputFormat::csv
                                                                : analysis::OutputFormat::text;
        const analysis::EmassFile file = analysis::loadEmassFile(c.positional.front());
        // Warnings go to `err`, which keeps `out` readable for a program that parses the table.
        cli::reportWarnings(file, err);
        if (c.has("--rows")) {
            analysis::writeTable(out, analysis::rowsTable(file), format);
        } else {
            const analysis::Experiment experiment =
                cli::experimentFor(file, c.value("--reference"), c.has("--estimates"));
            // Declared at this level, not inside the if, because `extra` keeps a pointer to its
            // content until the table is written.
            std::optional<analysis::ParametricUncertainty> uncertainty;
            if (const auto covariance = c.value("--covariance")) {
                // chart/EMASS.DAT gives chart/details.txt, and a bare EMASS.DAT gives details.txt:
                // joining to an empty folder adds no separator, so no "." is needed here.
                const std::string details =
                    c.value("--details").value_or((std::filesystem::path(c.positional.front()).parent_path() /
                                                   "details.txt")
                                                      .string());
                const fit::CovarianceFile fitted = fit::readCovarianceFile(*covariance);
                uncertainty.emplace(file, fit::readDetailsFile(details), details, fitted, *covariance);
            }
            analysis::DerivedColumns extra;
            extra.uncertainty = uncertainty ? &*uncertainty : nullptr;
            extra.alpha = c.has("--alpha");
            // Must outlive the if block below, since `extra` takes its address there.
            std::vector<analysis::RowLevels> rowLevels;
            if (levels) {
                // Throws when the parameters do not match the header, before time is spent on the
                // levels.
                const ModelParameters params = runParameters(file, c.positional.front());
                rowLevels = analysis::rowLevels(file, params, levelSettings);
                // Entry i belongs to row i of the file. A row whose levels stopped is reported and
                // left missing while the others are kept, and the exit status stays 0.
                for (std::size_t i = 0; i < rowLevels.size(); ++i) {
                    if (rowLevels[i].stop) {
                        err << "warning: " << file.name << " line " << file.rows[i].line << ": the levels of A = "
                            << file.rows[i].A << ", Z = " << file.rows[i].Z << " stopped with " << *rowLevels[i].stop
                            << "; left missing\n";
                    }
                }
                // %g keeps the limit as a user would write it, 0.15 and not 0.150000, to six
                // significant digits.
                char limit[32];
                std::snprintf(limit, sizeof limit, "%g", levelSettings.sphericalBelow);
                extra.levels = &rowLevels;
                extra.quasiparticle = quasiparticle;
                std::string ruleNote;
                if (quasiparticle) {
                    char gap[32];
                    // Read from the settings and not from the command line, so the note gives the
                    // gap in force even when --pairing-gap was not given.
                    std::snprintf(gap, sizeof gap, "%g", levelSettings.rule.pairing.gapConstant);
                    ruleNote = "; spin rule quasiparticle (" +
                               std::string(pairingMethodName(levelSettings.rule.pairing.method)) +
                               ", average gap " + gap + " / n^(1/3) MeV)";
                }
                // The + binds tighter than the ?:, so the limit and "(taken as spherical)" belong
                // to the second choice alone; the parentheses around the choice let the set, NDIM
                // and rule follow in both cases. With the default limit the second choice reads
                // "... where |Beta2| < 0.15 (taken as spherical); set ".
                extra.levelsNote =
                    (levelSettings.atSphere
                         ? std::string("at the sphere (beta = 0) for every row, the baseline without deformation; set ")
                         : std::string("at the shape of each row (as printed), at the sphere where |Beta2| < ") + limit +
                               " (taken as spherical); set ") +
                    file.setLabel + ", NDIM " + std::to_string(file.NDIM) + ruleNote;
            }
            // The only write to `out` on this path, made after all reading and computing, so an
            // input that fails leaves no partial table behind.
            analysis::writeTable(out, analysis::derivedTable(file, experiment, extra), format);
        }
        return 0;
    });
}

}  // namespace emass

#include "cli/derive_command.hpp"

#include <filesystem>
#include <optional>

#include "analysis/derive.hpp"
#include "analysis/emass_file.hpp"
#include "analysis/parametric_uncertainty.hpp"
#include "cli/command_line.hpp"
#include "cli/command_support.hpp"
#include "fit/covariance_file.hpp"
#include "fit/details_file.hpp"

namespace emass {
namespace {

constexpr const char* kUsage =
    "usage: emass derive EMASS.DAT [--reference TABLE] [--estimates] [--csv|--json] [--rows]\n"
    "                    [--covariance FILE [--details FILE]]\n"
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

}  // namespace

const char* deriveUsageText() { return kUsage; }

int runDeriveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::vector<cli::OptionSpec> options = {
        {"--reference", {"--mass-table"}}, {"--covariance", {}}, {"--details", {}},
        {"--estimates", {}, false},        {"--csv", {}, false}, {"--json", {}, false},
        {"--rows", {}, false}};
    return cli::runCommand("derive", kUsage, options, args, out, err, [&](const cli::ParsedLine& c) {
        if (c.positional.size() != 1) throw cli::UsageError("give one result table (EMASS.DAT)");
        if (c.has("--csv") && c.has("--json")) throw cli::UsageError("--csv and --json exclude each other");
        if (c.has("--rows") && (c.value("--reference") || c.has("--estimates"))) {
            throw cli::UsageError("--rows exports the file as it stands: no --reference or --estimates");
        }
        if (c.has("--rows") && c.value("--covariance")) {
            throw cli::UsageError("--covariance adds to the derived table, not to --rows");
        }
        if (c.value("--details") && !c.value("--covariance")) {
            throw cli::UsageError("--details is for the uncertainties of --covariance");
        }
        if (c.has("--estimates") && !c.value("--reference")) {
            throw cli::UsageError("--estimates is for a --reference table");
        }
        const analysis::OutputFormat format = c.has("--json")  ? analysis::OutputFormat::json
                                              : c.has("--csv") ? analysis::OutputFormat::csv
                                                                : analysis::OutputFormat::text;
        const analysis::EmassFile file = analysis::loadEmassFile(c.positional.front());
        cli::reportWarnings(file, err);
        if (c.has("--rows")) {
            analysis::writeTable(out, analysis::rowsTable(file), format);
        } else {
            const analysis::Experiment experiment =
                cli::experimentFor(file, c.value("--reference"), c.has("--estimates"));
            std::optional<analysis::ParametricUncertainty> uncertainty;
            if (const auto covariance = c.value("--covariance")) {
                const std::string details =
                    c.value("--details").value_or((std::filesystem::path(c.positional.front()).parent_path() /
                                                   "details.txt")
                                                      .string());
                const fit::CovarianceFile fitted = fit::readCovarianceFile(*covariance);
                uncertainty.emplace(file, fit::readDetailsFile(details), details, fitted, *covariance);
            }
            analysis::writeTable(out,
                                 analysis::derivedTable(file, experiment, uncertainty ? &*uncertainty : nullptr),
                                 format);
        }
        return 0;
    });
}

}  // namespace emass

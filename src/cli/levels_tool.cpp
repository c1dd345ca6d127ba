/*
 * Prints the single-particle levels of one kind of nucleon at one nuclear shape, with the shell
 * correction and, on request, the pairing correction formed from the same levels. The command line
 * becomes one LevelsOptions value, which the steps change in place: a shape taken from a file or
 * from the equilibrium search overwrites the betas, and the file can also change the parameter
 * set. Those steps must therefore come before the printing, which reads the final betas and set to
 * build the potential, runs one calculation and then reads the levels that calculation left
 * behind.
 */
#include "cli/levels_tool.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/emass_file.hpp"
#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "program/compute_nucleus.hpp"
#include "program/console_records.hpp"
#include "program/parameter_sets.hpp"
#include "program/set_potential.hpp"
#include "spectrum/level_labels.hpp"
#include "spectrum/workspace.hpp"
#include "woods_saxon/calculation.hpp"
#include "woods_saxon/microscopic_correction.hpp"
#include "numeric/pairing.hpp"
#include "numeric/shell_correction.hpp"

namespace emass {
namespace {

// The numpy recipe in this text depends on the output of printLevels: skip_header=4 skips the
// nucleus, shape, potential and oscillator lines, so that '# index' is the line read for the
// column names. A header line added or removed there needs the number changed here too.
constexpr const char* kUsage =
    "usage: emass levels --A A --Z Z --kind neutron|proton [--set KR|'KR*']\n"
    "                    [--beta2 X] [--beta3 X] [--beta4 X] [--beta5 X] [--beta6 X]\n"
    "                    [--depth MeV] [--radius fm] [--diffuseness fm] [--lambda L]\n"
    "                    [--equilibrium | --from EMASS.DAT] [--labels]\n"
    "                    [--pairing bcs|lipkin-nogami [--pairing-gap R]]\n"
    "\n"
    "Prints the single-particle levels of one kind of nucleon at one shape, in\n"
    "ascending order: index, energy (MeV), 2 Omega, parity (+1 or -1; 0 when the\n"
    "shape is not reflection-symmetric), then the shell correction of the kind.\n"
    "The potential is the one the energy of the chosen parameter set (default\n"
    "KR) uses for the nucleus; --depth, --radius, --diffuseness and --lambda\n"
    "override its central depth, radius, diffuseness and spin-orbit strength.\n"
    "\n"
    "The shape is the one of the --betaN options (0 for those not given), or:\n"
    "  --equilibrium   the nucleus's equilibrium shape with the set, found by\n"
    "                  the shape searches of a run (emass run computes the same;\n"
    "                  seconds to a minute)\n"
    "  --from FILE     the shape of the nucleus's row in FILE, an EMASS.DAT (as\n"
    "                  printed, to four decimals); without --set, the set of\n"
    "                  that file when it is KR or KR*\n"
    "\n"
    "--labels adds what each level is made of (the energies stay the same):\n"
    "  N nz Lambda  the oscillator state of its largest component (N quanta,\n"
    "               nz of them along the symmetry axis, Lambda = |m_l|),\n"
    "  weight       the squared amplitude of that component,\n"
    "  label        Omega[N nz Lambda], e.g. 1/2[521] (commas between the\n"
    "               numbers when one has two digits),\n"
    "  nlj          the spherical l, j of largest weight, from a re-expansion\n"
    "               in l-j-coupled states within each oscillator shell; n\n"
    "               counts the levels of the same Omega and parity up to this\n"
    "               one with that l, j (e.g. 3p1/2, 1i13/2); it names the\n"
    "               spherical parent near beta2 = 0 and is '-' if unknown,\n"
    "  nljWeight    the weight of that l, j (near 1 at the spherical shape).\n"
    "With parity 0 (no reflection symmetry) the parity is mixed: the label is\n"
    "that of the largest component, of parity (-1)^N.\n"
    "--pairing adds the pairing correction of the kind from the same levels\n"
    "(as emass run --pairing adds it to the shell correction): a line '# pairing'\n"
    "with the correction, the pairing energy of the levels and its smooth\n"
    "average, the gap, the Fermi level, lambda2 (Lipkin-Nogami), the strength G,\n"
    "the average gap R / n^(1/3) and the levels of the window (1-based, and the\n"
    "blocked level of an odd number, 0 for none), all in MeV.\n"
    "The line '# index ...' names the columns; numpy reads the table with\n"
    "  numpy.genfromtxt(FILE, skip_header=4, names=True, dtype=None, encoding=None)\n"
    "\n"
    "Exit status: 0 done; 2 the file of --from could not be read or has no row\n"
    "of the nucleus; 3 a stop text ended the calculation (on standard error);\n"
    "4 standard output could not be written; 64 a bad command line; 70 an\n"
    "internal failure (docs/exit-status.md).\n";

// The nucleus's equilibrium shape with the set: the lowest minimum of the
// searches from every start, as a run finds it (a stop of the searches is
// thrown as it would end the nucleus in a run).
void takeEquilibrium(LevelsOptions& o) {
    RunSettings settings;
    // Any set name other than KR* runs with the KR parameters.
    takeParameterSet(settings, o.set == "KR*" ? krStarParameterSet() : krParameterSet());
    settings.pairing = o.pairing;  // the equilibrium of the model whose levels are printed
    const NucleusInput nucleus{static_cast<double>(o.A), static_cast<double>(o.Z), 0.0, 0.0};
    CollectedOutput output;
    // A failed search comes back inside the outcome instead of being thrown here. Rethrowing it
    // below keeps its type, so a StopError still reaches the handler in runLevelsTool and gives
    // the stop status.
    const NucleusOutcome outcome = computeNucleus(settings, nucleus, standardNucleusMethods(), output, true);
    if (outcome.error) std::rethrow_exception(outcome.error);
    // kNoEnergyYet is the bound an energy must lie below to count as found. The negated comparison
    // also rejects a NaN, which a plain >= test would let through.
    if (!outcome.result || !(outcome.result->bestEnergy < kNoEnergyYet)) {
        throw ReadError(nucleusName(nucleus), "the searches found no energy below " + std::to_string(kNoEnergyYet));
    }
    const EnergyEvaluation& e = outcome.result->atBest;
    // The order is that of LevelsOptions::beta, index 0 for beta2 up to index 4 for beta6. The
    // fourth entry, beta5, is set to zero and the other four come from the evaluation at the
    // lowest energy.
    const double betas[5] = {e.beta2, e.beta3, e.beta4, 0.0, e.beta6};
    std::copy(std::begin(betas), std::end(betas), o.beta);
}

// The shape of the nucleus's row in an EMASS.DAT (and its set, when none is
// given and the file's is one of the built-in sets).
void takeShapeFrom(LevelsOptions& o, bool setGiven) {
    const analysis::EmassFile file = analysis::loadEmassFile(*o.from);
    for (const analysis::EmassRow& row : file.rows) {
        // The first row with this A and Z decides, because the function returns or throws on it; a
        // later duplicate is not looked at.
        if (row.A != o.A || row.Z != o.Z) continue;
        if (!row.computed()) {
            throw ReadError(file.name + ":" + std::to_string(row.line), "the row of A = " + std::to_string(o.A) +
                                                                           ", Z = " + std::to_string(o.Z) +
                                                                           " holds no energy (no shape)");
        }
        // The index is the position in o.beta and the value is the position in row.beta, with -1
        // for beta5, which has no column. For example k = 4 (beta6) reads row.beta[3], while k = 3
        // (beta5) reads nothing and becomes 0.
        const int slots[5] = {0, 1, 2, -1, 3};  // beta2 .. beta6 among the shape columns
        for (int k = 0; k < 5; ++k) o.beta[k] = slots[k] < 0 ? 0.0 : row.beta[slots[k]].value_or(0.0);
        // A set given on the command line wins over the file's. With any other label in the file,
        // o.set keeps the value it already had.
        if (!setGiven && (file.setLabel == "KR" || file.setLabel == "KR*")) o.set = file.setLabel;
        return;
    }
    throw ReadError(file.name, "has no row of A = " + std::to_string(o.A) + ", Z = " + std::to_string(o.Z));
}

void printLevels(const LevelsOptions& o, std::ostream& out, std::ostream& err) {
    // Each part of the potential the set gives, unless the options set it.
    const MicroscopicRequest defaults = setPotential(o.set, o.A, o.Z, static_cast<NucleonKind>(o.kind));
    // An option counts as given even when its value is 0, since the test is for presence. With
    // --depth alone, the radius, diffuseness and lambda still come from the set.
    const double depth = o.depth.value_or(defaults.depth);
    const double radius = o.radius.value_or(defaults.radius);
    const double diffuseness = o.diffuseness.value_or(defaults.diffuseness);
    const double lambda = o.lambda.value_or(defaults.spinOrbitLambda);

    // The calculation's records are tied to the error stream, which keeps them out of the table on
    // standard output.
    ConsoleRecords records(err);
    Calculation calc(records);
    const MicroscopicRequest request{static_cast<double>(o.A), static_cast<double>(o.Z), o.beta[0], o.beta[1],
                                     o.beta[2], o.beta[3], o.beta[4], depth, radius, diffuseness, lambda, o.kind};
    // The eigenvectors only when the labels are asked for: the energies are
    // the same either way, the vectors cost time.
    LabelledCorrection labelled;
    // Without labels the compositions stay empty, so they may be indexed only under this same
    // condition, as the second table below does.
    if (o.labels) {
        labelled = labelledMicroscopicCorrection(calc, request);
    } else {
        labelled.shellCorrection = microscopicCorrection(calc, request);
    }
    const double shellCorrection = labelled.shellCorrection;
    // This refers to storage owned by calc, so calc must stay alive for the rest of the function.
    // The levels read through it are the result of the correction computed just above.
    const SpectrumWorkspace& ws = *calc.spectrum;

    using io::formatRecord;
    out << formatRecord("'# nucleus A =', I4, '  Z =', I4, '  N =', I4, '  kind ', A, '  set ', A",
                        {static_cast<long long>(o.A), static_cast<long long>(o.Z),
                         static_cast<long long>(o.A - o.Z), std::string(o.kind == Neutron ? "neutron" : "proton"),
                         o.set});
    out << formatRecord("'# shape beta2 =', F8.4, '  beta3 =', F8.4, '  beta4 =', F8.4, '  beta5 =', F8.4, "
                        "'  beta6 =', F8.4, '  reflection-symmetric ', A",
                        {o.beta[0], o.beta[1], o.beta[2], o.beta[3], o.beta[4],
                         std::string(calc.shape.reflectionSymmetry == ReflectionSymmetry::Symmetric ? "yes" : "no")});
    // These are the values the calculation received, after the overrides, and not the defaults of
    // the set.
    out << formatRecord("'# potential depth =', F10.4, ' MeV  radius =', F8.4, ' fm  diffuseness =', F8.4, "
                        "' fm  lambda =', F9.4, '  VSO =', F9.4, ' MeV fm**2'",
                        {depth, radius, diffuseness, lambda, static_cast<double>(calc.ws.VSO)});
    out << formatRecord("'# hbarOmegaPerp =', F9.4, ' MeV  hbarOmegaZ =', F9.4, ' MeV  NMAX =', I3",
                        {static_cast<double>(ws.hbarOmegaPerp), static_cast<double>(ws.hbarOmegaZ),
                         static_cast<long long>(ws.NMAX)});
    if (!o.labels) {
        out << "# index      energy   2Omega parity\n";
        // The index is zero-based in the array and printed from 1, the same counting as the window
        // and blocked level on the pairing line.
        for (int j = 0; j < ws.levelCount; ++j) {
            const LevelRecord& level = ws.levels[j];
            out << formatRecord("I7, F12.4, I7, I7",
                                {static_cast<long long>(j + 1), static_cast<double>(level.energy),
                                 static_cast<long long>(level.twoOmega), static_cast<long long>(level.parity)});
        }
    } else {
        out << "# index      energy   2Omega parity    N   nz Lambda  weight          label      nlj nljWeight\n";
        for (int j = 0; j < ws.levelCount; ++j) {
            const LevelRecord& level = ws.levels[j];
            // The compositions run parallel to the levels: entry j describes level j, so neither
            // may be reordered without the other.
            const LevelComposition& c = labelled.compositions[static_cast<std::size_t>(j)];
            out << formatRecord("I7, F12.4, I7, I7, I5, I5, I7, F8.3, A15, A9, F10.3",
                                {static_cast<long long>(j + 1), static_cast<double>(level.energy),
                                 static_cast<long long>(level.twoOmega), static_cast<long long>(level.parity),
                                 static_cast<long long>(c.N), static_cast<long long>(c.nZ),
                                 static_cast<long long>(c.lambda), static_cast<double>(c.weight),
                                 asymptoticLabel(level.twoOmega, c), sphericalLabel(c),
                                 static_cast<double>(c.sphericalWeight)});
        }
    }
    // The leading '#' makes this trailing line a comment to numpy, so it does not break the table;
    // the pairing line starts the same way for that reason.
    out << formatRecord("'# shell correction', F12.4, ' MeV'", {shellCorrection});
    if (o.pairing.enabled()) {
        // The pairing correction as the spectrum forms it: from the same
        // first levels and the smoothed density of the shell correction.
        const int n = o.kind == Proton ? o.Z : o.A - o.Z;
        // Evaluated again for its smoothed density, which the pairing correction needs; the shell
        // correction printed above is still the one from the calculation.
        const ShellCorrectionResult sc = levelShellCorrectionDetailed(o.A, n, ws.levelEnergy.data());
        const PairingCorrection p =
            pairingCorrection(o.pairing.method, o.pairing.gapConstant, n,
                              std::span<const float>(ws.levelEnergy.data(), kShellCorrectionLevels),
                              static_cast<double>(sc.smoothedDensity));
        const PairingWindow& w = p.window;
        // The window starts at the zero-based level w.first and spans 2 * halfWidth levels, plus
        // one when a level is blocked. The sum is already the one-based number of the last level:
        // first = 10 and halfWidth = 5 print as 11 to 20, or 11 to 21 with a blocked level.
        const int last = w.first + 2 * w.halfWidth + (w.blocked >= 0 ? 1 : 0);
        // The values must keep the order of the edit descriptors. Adding 1 to the blocked index
        // turns -1, no blocked level, into the 0 that the usage text promises.
        out << formatRecord("'# pairing ', A, '  correction', F10.4, '  energy', F10.4, '  average', F10.4, "
                            "'  gap', F8.4, '  fermi', F10.4, '  lambda2', F8.4, '  G', F8.4, '  average gap', "
                            "F8.4, '  window', I5, ' to', I5, '  blocked', I5",
                            {std::string(pairingMethodName(o.pairing.method)), p.value, p.energy, p.average,
                             p.solution.gap, p.solution.fermi, p.solution.lambda2, p.strength, p.averageGap,
                             static_cast<long long>(w.first + 1), static_cast<long long>(last),
                             static_cast<long long>(w.blocked + 1)});
    }
}

}  // namespace

// Hands the arguments after argv[0], so argc must be at least 1, to cli::runCommand with the
// option table and a callback that does the work and returns the exit status.
int runLevelsTool(int argc, char** argv, std::ostream& out, std::ostream& err) {
    return cli::runCommand("levels", kUsage, levelsOptionTable(), std::vector<std::string>(argv + 1, argv + argc),
                           out, err, [&](const cli::ParsedLine& c) {
                               // Built outside the try block, so an exception from reading the
                               // options goes to cli::runCommand and not to the handler below.
                               LevelsOptions options = levelsOptionsOf(c);
                               try {
                                   // The file step needs to know whether --set was typed, which
                                   // the set name alone cannot tell because it has a default.
                                   if (options.from) takeShapeFrom(options, c.has("--set"));
                                   if (options.equilibrium) takeEquilibrium(options);
                                   printLevels(options, out, err);
                               } catch (const StopError& e) {
                                   // The stop text of a level calculation goes to standard error.
                                   out.flush();
                                   // Standard output was flushed first, so lines already printed
                                   // appear before the stop text when both streams go to one
                                   // terminal.
                                   err << e.stopText() << "\n";
                                   // Exceptions that are not a StopError leave the callback and
                                   // are left to cli::runCommand.
                                   return kExitStop;
                               }
                               return 0;
                           });
}

}  // namespace emass

/*
 * Checks the command line of `emass run` and turns it into RunOptions. The option table drives the
 * general parser; runOptionsOf then applies the rules that tie options to each other, and throws
 * RunUsageError at the first one broken. The set comes first, since it decides whether --ndim and
 * --input-kr are allowed and which NDIM --starts is judged by. The Z range comes before the A
 * range, whose need and limits depend on it.
 */
#include "cli/run_options.hpp"

#include <cmath>
#include <string_view>

#include "io/free_form.hpp"
#include "program/dialogue.hpp"
#include "program/nucleus_loop.hpp"
#include "program/parameter_sets.hpp"
#include "program/range_limits.hpp"

namespace emass {
namespace {

// Written by hand, apart from runOptionTable: an option added, renamed or removed there has to be
// changed here as well, and so do the limits and defaults quoted in the text.
constexpr const char* kUsage =
    "usage: emass run --set KR|'KR*'|USER --Z ZMIN:ZMAX [options]\n"
    "\n"
    "Runs the same calculation as the dialogue of `emass`, with every answer given\n"
    "as an option; EMASS.DAT (and PES.DAT) are byte for byte those of the dialogue\n"
    "with the same answers, and so is the console output (without the prompts).\n"
    "\n"
    "The answers of the dialogue:\n"
    "  --set KR|'KR*'|USER  the parameter set (the answer KEY 0, 1 or 2); quote\n"
    "                       KR* so that the shell does not expand it\n"
    "  --input-kr FILE      the parameter file of the set USER (default INPUT.KR)\n"
    "  --ndim N             shape coefficients varied, for the set USER only:\n"
    "                       1 = beta2; 2 = beta2, beta4; 3 = beta2, beta4, beta6;\n"
    "                       4 = beta2, beta3, beta4, beta6 (KR fixes 2, KR* 3)\n"
    "  --pes                scan the potential-energy surface of every nucleus\n"
    "                       into PES.DAT\n"
    "  --Z ZMIN:ZMAX        the proton-number range; ZMIN of 0 or below computes\n"
    "                       only nuclei of the mass table, from Z = |ZMIN|\n"
    "                       (--z is taken too)\n"
    "  --A AMIN:AMAX        the mass-number range, when ZMIN equals ZMAX (needed\n"
    "                       then, as the dialogue asks for it; --a is taken too)\n"
    "\n"
    "Files (paths are used as given):\n"
    "  --reference FILE     the experimental mass table (default AME2003.dat, or\n"
    "                       when the working folder has none the one installed\n"
    "                       with emass, named on standard error; the old\n"
    "                       spelling --mass-table is taken too): the\n"
    "                       program's records \"A Z mass-excess-MeV\", an atomic-\n"
    "                       mass evaluation file (mass.mas20, ...) or a table\n"
    "                       headed \"Z N M\" (M the mass excess in MeV)\n"
    "  --estimates          take the estimated (#) masses of an evaluation file\n"
    "                       as experimental (left out by default)\n"
    "  --output-dir DIR     where EMASS.DAT and PES.DAT are written (default .);\n"
    "                       a folder that does not exist is created\n"
    "  --starts all|spherical+negative-beta4\n"
    "                       the starting shapes of every nucleus's searches: all\n"
    "                       five (the default, the dialogue's), or only the\n"
    "                       spherical start and the two with beta4 = -0.1, for\n"
    "                       NDIM 2 and 3 (KR, KR*): about 40 % less time, and\n"
    "                       now and then a higher minimum than all five find\n"
    "                       (see docs/performance.md)\n"
    "  --details FILE       also write, per nucleus, the parts of its energy at\n"
    "                       the equilibrium shape at full precision, with named\n"
    "                       columns (A Z beta2 beta3 beta4 beta6 ELD deformation\n"
    "                       S M Esh Eth), for emass fit; EMASS.DAT, PES.DAT and\n"
    "                       the console stay as they are\n"
    "\n"
    "The model (off by default: then every file is that of the classic model):\n"
    "  --pairing bcs|lipkin-nogami|none\n"
    "                       add to the shell correction of each kind the pairing\n"
    "                       correction from its levels (BCS or Lipkin-Nogami with\n"
    "                       a constant strength, the odd nucleon's level blocked,\n"
    "                       minus its average over the smoothed level density);\n"
    "                       use it with a set fitted with it (docs/model.md)\n"
    "  --pairing-gap R      the constant of the average gap R / n^(1/3) MeV that\n"
    "                       fixes the strength (default 4.8; with --pairing only)\n"
    "\n"
    "How the run is done (these never change a byte of the files):\n"
    "  --jobs N, -j N       compute with N threads (default: the number of cores):\n"
    "                       several nuclei at a time, and the shape searches,\n"
    "                       surface-scan chunks and paired calls of a nucleus\n"
    "                       side by side; under mpirun start one rank per core\n"
    "                       instead (a build with EMASS_MPI spreads the nuclei\n"
    "                       over the ranks)\n"
    "  --quiet              leave out the trace line of every energy evaluation\n"
    "                       and the line of every shape search on the console\n"
    "  --resume             continue a stopped run in the output folder: nuclei\n"
    "                       whose rows (and, with --pes, surface blocks) are\n"
    "                       complete are kept, an incomplete last row or block is\n"
    "                       dropped; refused when the files were written with\n"
    "                       other settings\n"
    "  -h, --help           this text\n"
    "  --version            the version and the commit emass was built from\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE; an option given\n"
    "twice is refused; -- ends the options.\n"
    "\n"
    "While the run computes and standard error is a terminal, a progress line\n"
    "there shows the nuclei done, the current nucleus, the time taken and an\n"
    "estimate of the time left.\n"
    "\n"
    "Only one run at a time writes in an output folder: it holds the lock\n"
    "EMASS.LOCK there, and a second run is refused at once (status 75). The\n"
    "settings of the results are kept beside them in EMASS.SETTINGS.\n"
    "\n"
    "Exit status: 0 done; 2 an input file or value could not be read; 3 a stop\n"
    "text ended the run (the nucleus is named on standard error); 4 a result\n"
    "file or standard output could not be written; 64 a bad command line;\n"
    "70 an internal failure; 75 another run is writing in the output folder;\n"
    "128 + n ended by signal n (141: standard output was a pipe that closed)\n"
    "(docs/exit-status.md).\n"
    "\n"
    "example: emass run --set KR --Z 82:82 --A 208:208 --reference data/AME2003.dat --output-dir pb208\n";

// Being noreturn, it lets the code below a check use the value just tested, such as *set or *key,
// without an else branch.
[[noreturn]] void refuse(const std::string& message) { throw RunUsageError(message); }

// A proton or mass number as the dialogue accepts it: a free-form real that
// is a whole number of magnitude at most maxWholeNumberAnswer.
double wholeNumber(std::string_view text, const std::string& option, const char* name) {
    double v = 0.0;
    if (!io::parseFreeFormReal(text, v)) {
        refuse(option + ": " + name + " \"" + std::string(text) + "\" is not a number");
    }
    // Must stay beside the whole-number test: an infinity equals its own trunc and is caught only
    // here.
    if (std::fabs(v) > maxWholeNumberAnswer) refuse(option + ": " + name + " is out of range");
    // 82.5 differs from its trunc of 82 and is refused. A NaN, which passes the magnitude test,
    // ends here as well because it is unequal to everything. The number stays a double, the type
    // in which the ranges are kept.
    if (v != std::trunc(v)) refuse(option + ": " + name + " \"" + std::string(text) + "\" is not a whole number");
    return v;
}

// MIN:MAX (a comma is taken too, as in the dialogue's answers).
std::pair<double, double> numberRange(const std::string& value, const std::string& option, const char* minName,
                                      const char* maxName) {
    // In "-20:30" the colon is at 3, giving "-20" and "30". A colon in first place is not seen, so
    // ":30" is refused for want of a separator. The comma is tried only when no colon was found.
    std::size_t sep = value.find(':', value.empty() ? 0 : 1);  // a leading '-' belongs to MIN
    if (sep == std::string::npos) sep = value.find(',');
    if (sep == std::string::npos) refuse(option + " takes MIN:MAX, not \"" + value + "\"");
    // The views point into value, which outlives both calls. Only the first separator splits: any
    // later one stays in the MAX text and is left to the number check.
    return {wholeNumber(std::string_view(value).substr(0, sep), option, minName),
            wholeNumber(std::string_view(value).substr(sep + 1), option, maxName)};
}

}  // namespace

const char* runUsageText() { return kUsage; }

// The same words as the first line of kUsage; change the two together.
const char* runUsageLine() { return "usage: emass run --set KR|'KR*'|USER --Z ZMIN:ZMAX [options]\n"; }

// runOptionsOf looks options up by the first name of an entry, so another spelling such as
// --mass-table needs no code of its own there. The entries with false are switches without a
// value. The static table lives as long as the program, which keeps the returned reference valid.
const std::vector<cli::OptionSpec>& runOptionTable() {
    static const std::vector<cli::OptionSpec> options = {
        {"--set", {}},
        {"--input-kr", {}},
        {"--ndim", {}},
        {"--Z", {"--z"}},
        {"--A", {"--a"}},
        {"--reference", {"--mass-table"}},
        {"--output-dir", {}},
        {"--jobs", {"-j"}},
        {"--details", {}},
        {"--starts", {}},
        {"--pairing", {}},
        {"--pairing-gap", {}},
        {"--pes", {}, false},
        {"--quiet", {}, false},
        {"--resume", {}, false},
        {"--estimates", {}, false},
    };
    return options;
}

// For callers that hold plain arguments, such as the MPI ranks. runRunCommand gives the same table
// to cli::runCommand and calls runOptionsOf on the result, so both ways apply the same rules.
RunOptions parseRunOptions(const std::vector<std::string>& args) {
    return runOptionsOf(cli::parseCommandLine(args, runOptionTable()));
}

RunOptions runOptionsOf(const cli::ParsedLine& c) {
    RunOptions o;
    // Leaves before any required option is looked for, so that --help works without --set and --Z.
    // The other fields then hold only their defaults, and a caller must test help before using
    // them.
    o.help = c.help || c.version;
    if (o.help) return o;
    if (!c.positional.empty()) refuse("unexpected argument \"" + c.positional.front() + "\"");
    const std::optional<std::string> set = c.value("--set"), z = c.value("--Z"), a = c.value("--A"),
                                     ndim = c.value("--ndim");
    // Here and below, value_or falls back on the field's own initial value, so the defaults are
    // stated once, in RunOptions.
    o.inputKr = c.value("--input-kr").value_or(o.inputKr);
    o.massTable = c.value("--reference").value_or(o.massTable);
    // Remembers whether the table was named at all: prepareBatchRun looks for another table only
    // when it was not, even if the name given equals the default.
    o.massTableGiven = c.has("--reference");
    o.outputDir = c.value("--output-dir").value_or(o.outputDir);
    o.details = c.value("--details");
    // Without --jobs the field keeps its default; runRunCommand replaces a count that is not
    // positive by defaultJobCount().
    if (const auto jobs = c.value("--jobs")) o.jobs = static_cast<int>(cli::wholeOption(c.as("--jobs"), *jobs, 1, 4096));
    o.pesScan = c.has("--pes");
    o.quiet = c.has("--quiet");
    o.resume = c.has("--resume");
    o.estimates = c.has("--estimates");
    const std::string zName = c.as("--Z"), aName = c.as("--A");

    if (!set) refuse("--set KR|'KR*'|USER is needed");
    const std::optional<long long> key = parameterSetKey(*set);
    // Tests for the prefix "KR". With one matching file, say KR.txt, the set arrives as "KR.txt"
    // and gets this hint. With several, the further names are stray arguments and were refused
    // above.
    if (!key && set->rfind("KR", 0) == 0) {
        // KR* unquoted: the shell put the names of matching files in its place.
        refuse("--set takes KR, KR* or USER, not \"" + *set + "\"; write --set 'KR*' in quotes, or the shell " +
               "puts the names of matching files in its place");
    }
    if (!key) refuse("--set takes KR, KR* or USER, not \"" + *set + "\"");
    o.KEY = *key;

    if (o.KEY == kUserSetKey) {
        // The other sets fix the number of coefficients themselves; for USER it has no default
        // here and must be given.
        if (!ndim) refuse("--set USER needs --ndim 1|2|3|4");
        o.NDIM = static_cast<int>(cli::wholeOption("--ndim", *ndim, 1, 4));
    } else {
        if (ndim) refuse("--ndim is for --set USER only (KR varies 2 coefficients, KR* 3)");
        // The file is read for the set USER only. Refusing the option keeps a run with KR or KR*
        // from silently ignoring it.
        if (c.has("--input-kr")) refuse("--input-kr is for --set USER only");
    }

    if (const std::optional<std::string> starts = c.value("--starts")) {
        if (*starts == kReducedStartsName) {
            o.starts = StartingShapeSet::SphericalAndNegativeBeta4;
            // For KR and KR* o.NDIM was not filled in above, so the number is taken from the key:
            // 0 (KR) gives 2, the other (KR*) gives 3. Both may use the reduced starts; USER may
            // with --ndim 2 or 3, and is refused with 1 or 4.
            const int NDIM = o.KEY == kUserSetKey ? o.NDIM : (o.KEY == 0 ? 2 : 3);
            if (NDIM != 2 && NDIM != 3) {
                refuse("--starts " + *starts + " is for NDIM 2 and 3 only (the starts of NDIM " +
                       std::to_string(NDIM) + " have no beta4 of -0.1 to choose by)");
            }
        } else if (*starts != kAllStartsName) {
            // The name for all starts needs no assignment, since o.starts already has its default;
            // any other word is refused.
            refuse(std::string("--starts takes ") + kAllStartsName + " or " + kReducedStartsName + ", not \"" +
                   *starts + "\"");
        }
    }

    o.pairing = pairingOptions(c.value("--pairing"), c.value("--pairing-gap"));

    if (!z) refuse("--Z ZMIN:ZMAX is needed");
    // Both ends are set before the mass numbers are looked at, because the checks below compare
    // them.
    std::tie(o.Zmin, o.Zmax) = numberRange(*z, zName, "ZMIN", "ZMAX");

    // The dialogue asks for the mass numbers exactly when Zmin equals Zmax
    // and that proton number is computed (6 or more).
    const bool asksForA = o.Zmin == o.Zmax && o.Zmin >= kFirstComputedProtonNumber;
    if (a) {
        // Compares the ends only, so --A is still accepted, though not demanded, for a single Z
        // below the first computed one.
        if (o.Zmin != o.Zmax) refuse(aName + " is for a single proton number (ZMIN equal to ZMAX) only");
        const auto [amin, amax] = numberRange(*a, aName, "AMIN", "AMAX");
        // With --Z 82:82, --A 80:90 would begin at N = -2 and is refused. Only a range with AMIN
        // up to AMAX is tested. The casts make the message say 80, not 80.000000.
        if (amin <= amax && amin < o.Zmin) {
            refuse(aName + ": AMIN " + std::to_string(static_cast<long long>(amin)) + " is below Z = " +
                   std::to_string(static_cast<long long>(o.Zmin)) + " (a negative neutron number)");
        }
        o.Amin = amin;
        o.Amax = amax;
    } else if (asksForA) {
        refuse("--A AMIN:AMAX is needed when ZMIN equals ZMAX");
    }
    // Last, because it needs all four numbers; without --A, Amin and Amax still have their
    // defaults. The message then names --Z alone, otherwise both options.
    if (const std::optional<std::string> beyond = rangeBeyondCapacity(o.Zmin, o.Zmax, o.Amin, o.Amax)) {
        refuse((a ? zName + ", " + aName + ": " : zName + ": ") + *beyond);
    }
    return o;
}

}  // namespace emass

// `emass fit` on small details files in a temporary folder: the fitted
// parameter file and covariance, and the inputs it refuses without writing
// anything.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/fit_command.hpp"
#include "program/dialogue.hpp"
#include "program/mass_table.hpp"
#include "program/parameter_sets.hpp"
#include "support/run_folder.hpp"
#include "fit/details_file.hpp"
#include "fit/fit_parameters.hpp"
#include "fit/synthetic_details.hpp"
#include "core/errors.hpp"
#include "io/free_form.hpp"

namespace emass {
namespace {

using fit::NucleusDetails;

// Seventeen significant digits are enough for any double to read back as the same value. The tests
// that compare parameters with EXPECT_EQ after a trip through a file depend on this.
std::string full(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The header states a label and a parameter set, and the rows follow unchanged. Nothing here
// checks that the two fit together, so a test can put rows under the header of another set on
// purpose.
std::string detailsText(const std::string& label, const ModelParameters& p, const std::vector<NucleusDetails>& rows) {
    std::string s = fit::detailsHeader(label, 2, p);
    for (const NucleusDetails& d : rows) s += fit::detailsRow(d);
    return s;
}

// A table in the program's own form whose energies are the rows' own plus
// a little noise.
std::string referenceText(const std::vector<NucleusDetails>& rows, double noise) {
    // The fixed seed gives the same noise in every run, so the results of the fits can be
    // repeated.
    fit::testing::Sequence r(3);
    std::string s;
    for (const NucleusDetails& d : rows) {
        const double Eexp = d.Eth + r.uniform(-noise, noise);
        // A and Z are held as doubles and written as whole numbers. The table's third column is a
        // mass excess, not an energy, so the noisy energy is converted first.
        s += std::to_string(static_cast<long long>(d.A)) + " " + std::to_string(static_cast<long long>(d.Z)) + " " +
             full(theoreticalMassExcess(Eexp, d.A, d.Z)) + "\n";
    }
    return s;
}

// Writes a set in the two groups that the reader of the set USER expects: the parameters the fit
// can change, in the order of their index, then on a new line the Woods-Saxon values with ZCOUL
// and IMIRR.
std::string userFile(const ModelParameters& p) {
    std::string s;
    for (int k = 0; k < fit::kFitParameterCount; ++k) s += full(fit::fitParameterValue(p, k)) + " ";
    s += '\n';
    for (double v : {p.V0, p.R0, p.A0, p.Xlam0, p.ZCOUL}) (s += full(v)) += ' ';
    (s += std::to_string(p.IMIRR)) += '\n';
    return s;
}

struct FitRun {
    int status;
    std::string out, err;
};

// Runs the command inside the test process, without a shell. An argument that starts with "@"
// becomes a path in the folder, so "@fit.kr" is dir / "fit.kr", while options and absolute paths
// pass through as they are. The arguments are taken by value, so the caller's list stays
// unchanged.
FitRun fitIn(const testing::RunFolder& dir, std::vector<std::string> args) {
    for (std::string& a : args) {
        if (a.rfind("@", 0) == 0) a = (dir / a.substr(1)).string();
    }
    std::ostringstream out, err;
    const int status = runFitCommand(args, out, err);
    return {status, out.str(), err.str()};
}

ModelParameters readUser(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    io::FreeFormReader in(f, path.string());
    return readUserParameters(in);
}

TEST(FitCommand, WritesTheFittedSetAndItsCovariance) {
    const ModelParameters truth = krParameterSet().params;
    // The start is off by 1 % in av, 3 % in csym and 10 % in c1, exactly the three that are set
    // free below. The others are already right, so the fit is able to get back to the truth.
    ModelParameters start = truth;
    start.av *= 1.01;
    start.csym *= 0.97;
    start.c1 *= 1.1;
    testing::RunFolder dir;
    const std::vector<NucleusDetails> rows = fit::testing::syntheticNuclei(120, truth);
    // The energies in the rows belong to truth, and so do the parameters in the header. The start
    // file may differ from that header in fit parameters, but not in the Woods-Saxon values, as a
    // later test shows.
    dir.write("run.details", detailsText("KR", truth, rows));
    dir.write("table.dat", referenceText(rows, 0.3));
    dir.write("start.kr", userFile(start));
    const FitRun r = fitIn(dir, {"@run.details", "--reference", "@table.dat", "--out", "@fit.kr", "--start", "@start.kr",
                              "--free", "av,csym,c1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The start is a few per cent off: the parameters move by many of
    // their standard errors but by a fraction of their prior widths, and
    // stay in their ranges: no warning.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("warning:"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("outside its plausible range"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("priors: Gaussian, centred on the start set"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("condition number (Jacobian, columns scaled): "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rms of Eth - Eexp (MeV): before"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("correlations"), std::string::npos);
    // The rows with N below 8 are left out.
    EXPECT_NE(r.out.find("with N or Z below 8"), std::string::npos) << r.out;
    // The count of nuclei used follows "emass fit: ", which is 11 characters long. std::stoul
    // stops at the first character that is not a digit.
    const std::size_t used = std::stoul(r.out.substr(r.out.find("emass fit: ") + 11));
    // The regions by mass number and by parity each cover every nucleus once,
    // and the fit lowers the rms over the whole.
    std::map<std::string, std::size_t> count;
    for (const char* region : {"A < 60", "60 <= A < 150", "A >= 150", "even-even", "odd-A", "odd-odd"}) {
        // The line break in front and the blank behind tie the match to the start of a line and to
        // the whole name. The number is then read after the break and the name, and std::stoul
        // skips the blanks that pad the column.
        const std::size_t at = r.out.find(std::string("\n") + region + " ");
        ASSERT_NE(at, std::string::npos) << region << "\n" << r.out;
        count[region] = std::stoul(r.out.substr(at + 1 + std::string(region).size()));
    }
    EXPECT_EQ(count["A < 60"] + count["60 <= A < 150"] + count["A >= 150"], used);
    EXPECT_EQ(count["even-even"] + count["odd-A"] + count["odd-odd"], used);

    // The parameter file of the set USER reads back through the program's
    // own reader; what is not fitted is the start's.
    const ModelParameters fitted = readUser(dir / "fit.kr");
    // The tolerances are tighter than the offsets of the start, so a fit that changed nothing
    // would fail. For av near -15.584 the start is off by about 0.16 against 0.01 allowed, for
    // csym near 29.29 by about 0.88 against 0.3, and for c1 near 0.727 by about 0.073 against
    // 0.05.
    EXPECT_NEAR(fitted.av, truth.av, 0.01);
    EXPECT_NEAR(fitted.csym, truth.csym, 0.3);
    EXPECT_NEAR(fitted.c1, truth.c1, 0.05);
    // Exact equality is meant: a parameter that is not fitted has to pass through the start file
    // and the fitted file without losing a digit.
    EXPECT_EQ(fitted.as, start.as);
    EXPECT_EQ(fitted.g2, start.g2);
    EXPECT_EQ(fitted.V0, start.V0);
    EXPECT_EQ(fitted.ZCOUL, start.ZCOUL);
    EXPECT_EQ(fitted.IMIRR, start.IMIRR);

    // The covariance: one row per free parameter with its value and error.
    std::istringstream cov(dir.read("fit.kr.cov"));
    std::string line;
    std::vector<std::vector<std::string>> table;
    while (std::getline(cov, line)) {
        // Comment lines and empty lines are skipped, so the table holds only the title row and the
        // rows of the parameters.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        table.emplace_back();
        for (std::string s; w >> s;) table.back().push_back(s);
    }
    // One title row and three parameters. In a parameter's row the columns are name, value, error
    // and then the covariances, so the entry for parameters a and b, counted from 1, is table[a][2
    // + b].
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], (std::vector<std::string>{"parameter", "value", "error", "av", "csym", "c1"}));
    EXPECT_EQ(table[1][0], "av");
    EXPECT_EQ(std::stod(table[1][1]), fitted.av);
    for (std::size_t a = 1; a <= 3; ++a) {
        // The error is the square root of the diagonal entry, in column 2 + a: column 3 for av, 4
        // for csym and 5 for c1. The exact comparison holds only if the file keeps enough digits
        // for both. Symmetry is compared as text on the next line.
        EXPECT_EQ(std::stod(table[a][2]), std::sqrt(std::stod(table[a][2 + a])));
        for (std::size_t b = 1; b <= 3; ++b) EXPECT_EQ(table[a][2 + b], table[b][2 + a]);
    }
    // After a success only the two finished files may remain, with no partial ones beside them.
    EXPECT_FALSE(std::filesystem::exists(dir / "fit.kr.partial"));
    EXPECT_FALSE(std::filesystem::exists(dir / "fit.kr.cov.partial"));
}

TEST(FitCommand, WeightsByTheUncertaintiesOfAnEvaluationFile) {
    // Made-up parts of nuclei the 2020 evaluation has measured: the fit runs
    // against its masses, each deviation divided by the experimental
    // uncertainty with half an MeV added.
    const ModelParameters kr = krParameterSet().params;
    testing::RunFolder dir;
    dir.write("run.details", detailsText("KR", kr, fit::testing::syntheticNuclei(150, kr)));
    const std::string table = (std::filesystem::path(EMASS_SOURCE_DIR) / "data" / "mass.mas20").string();
    // Both runs fit the same nuclei to the same masses and differ in the weights alone. With
    // "exp:0.5" an uncertainty of 0 gives the weight 1 / 0.5^2 = 4, and one of 0.5 MeV gives 1 /
    // (0.25 + 0.25) = 2.
    for (const char* weights : {"none", "exp:0.5"}) {
        SCOPED_TRACE(weights);
        const FitRun r = fitIn(dir, {"@run.details", "--reference", table, "--out", "@fit.kr", "--free", "av,as,c1",
                                     "--weights", weights});
        ASSERT_EQ(r.status, 0) << r.err;
        const bool weighted = std::string(weights) != "none";
        // Comparing the search result with the flag checks both directions: the line must appear
        // in the weighted run and must be absent from the other.
        EXPECT_EQ(r.out.find("weights: 1 / (experimental uncertainty^2 + 0.5^2 MeV^2)") != std::string::npos,
                  weighted)
            << r.out;
        EXPECT_EQ(r.out.find("chi-square: before") != std::string::npos, weighted);
    }
    // Without a model uncertainty a measured mass whose uncertainty is 0
    // cannot weigh; the table itself gives none in the program's own form.
    const FitRun own = fitIn(dir, {"@run.details", "--reference", EMASS_MASS_TABLE_PATH, "--out", "@fit.kr",
                                   "--weights", "exp"});
    EXPECT_EQ(own.status, kExitReadError);
    EXPECT_NE(own.err.find("gives no uncertainty"), std::string::npos) << own.err;
}

TEST(FitCommand, RefusesInputsThatDoNotBelongTogetherAndWritesNothing) {
    const ModelParameters kr = krParameterSet().params, krStar = krStarParameterSet().params;
    const std::vector<NucleusDetails> rows = fit::testing::syntheticNuclei(60, kr);
    std::vector<NucleusDetails> damaged = rows;
    // Only S is changed; the row's energy stays as it was, so the parts no longer add up to it.
    // The reference table is made from the undamaged rows, which leaves the details file as the
    // only thing to object to.
    damaged[20].S += 1e-3;
    // Thirteen nuclei, Z = 40 to 52, all with A = 100. With a single mass number a change of av
    // and a change of as shift the energies in the same pattern, so the data cannot separate the
    // two.
    std::vector<NucleusDetails> isobars;
    for (double Z = 40; Z <= 52; ++Z) {
        NucleusDetails d;
        d.A = 100;
        d.Z = Z;
        d.S = Z - 45.0;
        // The energy is worked out last, since it depends on the A, Z and S set above.
        isobars.push_back(fit::testing::withEnergy(d, kr));
    }
    std::vector<NucleusDetails> elsewhere = fit::testing::syntheticNuclei(60, kr, 1);
    // Moving every A by 40 at the same Z gives a table that is well formed but shares no nucleus
    // with the details file.
    for (NucleusDetails& d : elsewhere) d.A += 40;

    struct Case {
        const char* name;
        std::string details;
        std::string table;
        std::vector<std::string> options;
        int status;
        const char* message;
    };
    // Each case spoils one thing and keeps the rest usable, so the message can be tied to its
    // cause. The statuses differ in kind: unusable files are read errors, data that cannot fix the
    // parameters is a refused fit, and a name that is not a fit parameter is a usage error.
    const std::vector<Case> cases = {
        {"a damaged row", detailsText("KR", kr, damaged), referenceText(rows, 0.1), {}, kExitReadError,
         "run.details: the row of A = "},
        {"rows of another set", detailsText("KR*", krStar, rows), referenceText(rows, 0.1), {}, kExitReadError,
         "come from another set"},
        {"a cut file", detailsText("KR", kr, rows).substr(0, 3000), referenceText(rows, 0.1), {}, kExitReadError,
         "run.details: line "},
        {"a start with other Woods-Saxon parameters", detailsText("KR", kr, rows), referenceText(rows, 0.1),
         {"--start", "KR*"}, kExitReadError, "was computed with V0 = "},
        {"a table without the nuclei", detailsText("KR", kr, rows), referenceText(elsewhere, 0.1), {}, kExitReadError,
         "table.dat: has none of the nuclei"},
        {"a damaged table", detailsText("KR", kr, rows), "16 8 -4.737\n17 8 x\n", {}, kExitReadError,
         "table.dat: line 2: \"x\" is not a number"},
        {"weights without uncertainties", detailsText("KR", kr, rows), referenceText(rows, 0.1),
         {"--weights", "exp:0.5"}, kExitReadError, "gives no uncertainty"},
        {"parameters the data cannot tell apart", detailsText("KR", kr, isobars), referenceText(isobars, 0.1),
         {"--free", "av,as"}, kExitFitRefused, "cannot tell apart av and as"},
        {"an unknown free parameter", detailsText("KR", kr, rows), referenceText(rows, 0.1), {"--free", "av,V0"},
         kExitUsage, "\"V0\" is not a parameter of the fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RunFolder dir;
        dir.write("run.details", c.details);
        dir.write("table.dat", c.table);
        // An earlier result under the output name shows that a refused run neither empties nor
        // replaces it. The checks at the end of the loop also rule out a covariance file and a
        // partial file.
        dir.write("fit.kr", "an earlier file\n");
        std::vector<std::string> args = {"@run.details", "--reference", "@table.dat", "--out", "@fit.kr"};
        // The extra options come after the common arguments; most cases add none and run with the
        // defaults.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const FitRun r = fitIn(dir, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.read("fit.kr"), "an earlier file\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "fit.kr.cov"));
        EXPECT_FALSE(std::filesystem::exists(dir / "fit.kr.partial"));
    }
}

TEST(FitCommand, PriorsKeepAFitToOneRegionNearTheStart) {
    // Three dozen light nuclei (Z 8 to 13) whose energies miss the model's
    // by a term in (N - Z)^2 / A and an oscillation, four free parameters:
    // without priors csym runs off by two of its prior widths (6 MeV, with
    // a standard error of 6); the default priors hold it to a fraction of
    // that, and the others within their widths.
    const ModelParameters truth = krParameterSet().params;
    testing::RunFolder dir;
    const std::vector<NucleusDetails> rows = fit::testing::syntheticNuclei(40, truth);
    dir.write("run.details", detailsText("KR", truth, rows));
    std::string table;
    for (const NucleusDetails& d : rows) {
        // A - 2 * Z is N - Z, so the last term has the form of a symmetry energy and pulls on
        // csym. For A = 18 and Z = 8 it is -5 * 2^2 / 18, about -1.1 MeV; nuclei with N = Z get
        // the oscillation alone.
        const double Eexp = d.Eth + 0.9 * std::sin(1.7 * d.A) - 5.0 * (d.A - 2 * d.Z) * (d.A - 2 * d.Z) / d.A;
        table += std::to_string(static_cast<long long>(d.A)) + " " + std::to_string(static_cast<long long>(d.Z)) +
                 " " + full(theoreticalMassExcess(Eexp, d.A, d.Z)) + "\n";
    }
    dir.write("table.dat", table);
    const std::vector<std::string> common = {"@run.details", "--reference", "@table.dat", "--free",
                                             "av,csym,kappa,c1"};
    // The two runs share their data and free parameters and differ only in the priors. Each has
    // its own output file, since they run in the same folder and both results are read afterwards.
    std::vector<std::string> plain = common, priors = common;
    plain.insert(plain.end(), {"--out", "@plain.kr", "--prior", "none"});
    priors.insert(priors.end(), {"--out", "@priors.kr"});
    const FitRun a = fitIn(dir, plain), b = fitIn(dir, priors);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_NE(a.out.find("priors: none (--prior none)"), std::string::npos) << a.out;
    const ModelParameters wandered = readUser(dir / "plain.kr"), kept = readUser(dir / "priors.kr");
    const auto& widths = fit::defaultParameterPriors();
    // How far a parameter ended from the true set, in units of its prior width and without sign.
    // This makes parameters of very different size comparable: a shift of two widths gives 2,
    // whichever parameter it is.
    const auto moved = [&](const ModelParameters& p, int k) {
        return std::fabs(fit::fitParameterValue(p, k) - fit::fitParameterValue(truth, k)) /
               widths[static_cast<std::size_t>(k)].width;
    };
    // Index 3 is csym. This first check shows that the data really do pull it away when nothing
    // holds it; without that, the comparison on the next line would say little about the priors.
    EXPECT_GT(moved(wandered, 3), 1.5) << a.out;
    EXPECT_LT(moved(kept, 3), 0.5 * moved(wandered, 3)) << b.out;
    // Indices 0, 4 and 8 are av, kappa and c1, the other three free parameters.
    for (const int k : {0, 4, 8}) EXPECT_LT(moved(kept, k), 1.0) << fit::kFitParameterNames[k] << "\n" << b.out;
}

TEST(FitCommand, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The names "d", "t" and "o" need not exist as files. The expected status is the usage error,
    // not the read error, so the arguments have to be judged before a file is opened.
    const std::vector<Case> cases = {
        {{}, "the details file is missing"},
        {{"d", "--out", "o"}, "--reference TABLE is missing"},
        {{"d", "--reference", "t"}, "--output FILE is missing"},
        {{"d", "e", "--reference", "t", "--out", "o"}, "one details file only"},
        {{"d", "--reference", "t", "--out", "o", "--weights", "some"}, "--weights is none, exp or exp:MODEL_MEV"},
        {{"d", "--reference", "t", "--out", "o", "--weights", "exp:-1"}, "a model uncertainty of 0 MeV or more"},
        {{"d", "--reference", "t", "--out", "o", "--free", "av,,c1"}, "empty entry"},
        {{"d", "--reference", "t", "--out"}, "--out needs a value"},
        {{"d", "--reference", "t", "--out", "o", "--iterations", "3"}, "unknown option \"--iterations\""},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runFitCommand(c.args, out, err), kExitUsage) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // A usage error prints the usage text after its own message, on the error stream.
        EXPECT_NE(err.str().find("usage: emass fit"), std::string::npos);
    }
    std::ostringstream out, err;
    // Asking for help is a success even without the arguments that are otherwise required, and its
    // text goes to standard output.
    EXPECT_EQ(runFitCommand({"--help"}, out, err), 0);
    EXPECT_EQ(out.str(), fitUsageText());
}

}  // namespace
}  // namespace emass

// `emass derive` and `emass stats` through the real executable: help, usage
// errors, files that cannot be read, and the outputs on a small result table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "analysis/analysis_fixture.hpp"
#include "cli/derive_command.hpp"
#include "cli/stats_command.hpp"
#include "core/model_constants.hpp"
#include "core/errors.hpp"
#include "fit/covariance_file.hpp"
#include "fit/details_file.hpp"
#include "fit/synthetic_details.hpp"
#include "program/parameter_sets.hpp"

namespace {

using emass::testing::emassDatText;
using emass::testing::ethFor;
using emass::testing::RunFolder;
using emass::testing::runTool;

const std::string kSource = EMASS_SOURCE_DIR;

// 206Pb, 207Pb (not in the run's table) and 208Pb with residuals +0.4 and
// -0.2 MeV.
void writeLeadFile(const RunFolder& f) {
    f.write("EMASS.DAT", emassDatText({{206, 82, 0.0, ethFor(206, 82, -23.7855, 0.4), -23.7855},
                                       {207, 82, 0.0, -1629.0, 0, false},
                                       {208, 82, 0.0, ethFor(208, 82, -21.7485, -0.2), -21.7485}}));
}

TEST(AnalysisCommands, HelpAndUsageErrors) {
    RunFolder f;
    writeLeadFile(f);
    // A run of the set USER without the settings beside it, and a file of KR
    // whose header prints another V0 than the set's.
    std::string text = f.read("EMASS.DAT");
    f.write("USER.DAT", " USER" + text.substr(text.find('\n')));
    const std::size_t v0 = text.find("-47.4784");
    ASSERT_NE(v0, std::string::npos) << text;
    f.write("ALTERED.DAT", text.replace(v0, 8, "-47.5000"));
    const struct {
        const char* args;
        int status;
        const char* message;  // on standard error, or the help on standard output
    } cases[] = {
        {"derive --help", 0, "usage: emass derive EMASS.DAT"},
        {"stats -h", 0, "usage: emass stats EMASS.DAT..."},
        {"stats --json", emass::kExitUsage, "emass stats: give a result table (EMASS.DAT)"},
        {"derive", emass::kExitUsage, "emass derive: give one result table (EMASS.DAT)"},
        {"derive EMASS.DAT EMASS.DAT", emass::kExitUsage, "give one result table"},
        {"derive EMASS.DAT --csv --json", emass::kExitUsage, "--csv and --json exclude each other"},
        {"derive EMASS.DAT --reference", emass::kExitUsage, "--reference needs a value"},
        {"derive EMASS.DAT --estimates", emass::kExitUsage, "--estimates is for a --reference table"},
        {"derive EMASS.DAT --rows --reference x", emass::kExitUsage, "--rows exports the file as it stands"},
        {"derive EMASS.DAT --quiet", emass::kExitUsage, "unknown option \"--quiet\""},
        {"stats EMASS.DAT --json --json", emass::kExitUsage, "--json is given twice"},
        {"stats EMASS.DAT --peer FRDM", emass::kExitUsage, "--peer takes NAME=FILE, not \"FRDM\""},
        {"stats EMASS.DAT --peer a=EMASS.DAT --peer a=EMASS.DAT", emass::kExitUsage, "--peer a is given twice"},
        {"derive none.dat", emass::kExitReadError, "emass derive: read error: none.dat: the result table cannot be opened"},
        {"derive EMASS.DAT --reference none.dat", emass::kExitReadError, "none.dat: the mass table cannot be opened"},
        {"stats EMASS.DAT --known EMASS.DAT", emass::kExitReadError, "EMASS.DAT: line 1: the record holds 1 of its 3 values"},
        {"stats EMASS.DAT --peer m=EMASS.DAT", emass::kExitReadError, "EMASS.DAT: line 1"},
        {"derive .", emass::kExitReadError, ".: is a directory"},
        {"derive EMASS.DAT --rows --covariance fit.cov", emass::kExitUsage, "--covariance adds to the derived table"},
        {"derive EMASS.DAT --details d.txt", emass::kExitUsage, "--details is for the uncertainties of --covariance"},
        {"derive EMASS.DAT --covariance none.cov", emass::kExitReadError, "none.cov: the covariance file cannot be opened"},
        {"derive EMASS.DAT --covariance EMASS.DAT", emass::kExitReadError,
         "EMASS.DAT: line 1: not a covariance file of emass fit"},
        {"derive EMASS.DAT --levels --spherical-levels", emass::kExitUsage, "exclude each other"},
        {"derive EMASS.DAT --rows --levels", emass::kExitUsage, "add to the derived table, not to --rows"},
        {"derive EMASS.DAT --rows --alpha", emass::kExitUsage, "add to the derived table, not to --rows"},
        {"derive EMASS.DAT --jobs 2", emass::kExitUsage, "--jobs is for the levels of --levels"},
        {"derive EMASS.DAT --spherical-below 0.1", emass::kExitUsage, "--spherical-below is for the levels"},
        {"derive EMASS.DAT --levels --jobs 0", emass::kExitUsage, "--jobs"},
        {"derive EMASS.DAT --levels --spherical-below -0.1", emass::kExitUsage, "give a |Beta2| of 0 or more"},
        {"derive EMASS.DAT --spin-rule quasiparticle", emass::kExitUsage, "--spin-rule is for the levels"},
        {"derive EMASS.DAT --levels --spin-rule lowest", emass::kExitUsage,
         "--spin-rule takes next-level or quasiparticle, not \"lowest\""},
        {"derive EMASS.DAT --levels --pairing bcs", emass::kExitUsage, "--pairing is for --spin-rule quasiparticle"},
        {"derive EMASS.DAT --levels --spin-rule next-level --pairing-gap 5", emass::kExitUsage,
         "--pairing-gap is for --spin-rule quasiparticle"},
        {"derive EMASS.DAT --levels --spin-rule quasiparticle --pairing none", emass::kExitUsage,
         "--pairing none leaves the quasiparticle rule no pairing"},
        {"derive EMASS.DAT --levels --spin-rule quasiparticle --pairing-gap 30", emass::kExitUsage,
         "--pairing-gap: 30 MeV is outside (0, 20]"},
        {"derive USER.DAT --levels", emass::kExitReadError,
         "USER.DAT: is a run of the set USER: its levels need the parameters of the set, kept in ./EMASS.SETTINGS, "
         "which is missing"},
        {"derive ALTERED.DAT --levels", emass::kExitReadError,
         "ALTERED.DAT: its header does not print the parameters of the built-in set KR"},
    };
    for (const auto& c : cases) {
        const auto o = runTool(f, c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        const std::string& where = c.status == 0 ? o.out : o.err;
        EXPECT_NE(where.find(c.message), std::string::npos) << c.args << ": " << where;
        if (c.status == emass::kExitUsage) {
            EXPECT_NE(o.err.find("usage: emass"), std::string::npos) << c.args;
        }
        if (c.status != 0) {
            EXPECT_EQ(o.out, "") << c.args;
        }
    }
}

TEST(AnalysisCommands, HelpStatesTheConversionOfEthToMth) {
    // The help texts write it out; it must be the one the outputs use.
    for (const char* help : {emass::deriveUsageText(), emass::statsUsageText()}) {
        EXPECT_NE(std::string(help).find(emass::kTheoryMassFormula), std::string::npos) << help;
    }
}

TEST(AnalysisCommands, DeriveOutputs) {
    RunFolder f;
    writeLeadFile(f);
    const auto csv = runTool(f, "derive EMASS.DAT --csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = emass::testing::linesOf(csv.out);
    std::vector<std::string> data;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] != '#') data.push_back(l);
    }
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(lines[0], data[0]);  // the names on the first line, the notes below them
    EXPECT_EQ(data[0].substr(0, 40), "A,Z,N,Beta2,Esh,M_th,M_exp,M_diff,S1n_th");
    // 207Pb: theory but no experiment, its M_exp empty; 208Pb: S2n both sides.
    EXPECT_EQ(data[2].substr(0, 47), "207,82,125,0.0000,-1.0000,-22.381860,,,7.067720");
    // S2n of 208Pb: theory, the file's own (rounded) Mexp, the difference.
    EXPECT_NE(data[3].find(",14.705639,14.105636,0.600003,"), std::string::npos) << data[3];

    // The notes state the formulas and the particle masses.
    EXPECT_NE(csv.out.find("# S2n(Z,N) = M(Z,N-2) + 2 M(n) - M(Z,N)"), std::string::npos);
    EXPECT_NE(csv.out.find("M(n) = 8.07131806 MeV, M(1H) = 7.288971064 MeV, M(4He) = 2.42491587 MeV"),
              std::string::npos);

    // Against the 2020 evaluation: 207Pb is measured there.
    const auto ref = runTool(f, "derive EMASS.DAT --json --reference '" + kSource + "/data/mass.mas20'");
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_NE(ref.out.find("{\"A\": 207, \"Z\": 82, \"N\": 125, \"Beta2\": 0.0000, \"Esh\": -1.0000, \"M_th\": "
                           "-22.381860, \"M_exp\": -22.451968, \"M_diff\": 0.070108"),
              std::string::npos)
        << ref.out;
    EXPECT_NE(ref.out.find("\"S2n_exp\": 14.105649"), std::string::npos);  // 206Pb and 208Pb of 2020
    // The evaluation's uncertainties: 208Pb 1.148 keV, 206Pb 1.144 keV, so its
    // S2n 1.621 keV (in quadrature); 207Pb 1.147 keV, its S1n with 206Pb 1.620 keV.
    EXPECT_NE(ref.out.find("\"M_exp_err\": 0.001148, \"S1n_exp_err\": 0.001623, \"S2n_exp_err\": 0.001621,"),
              std::string::npos)
        << ref.out;
    EXPECT_NE(ref.out.find("\"M_exp_err\": 0.001147, \"S1n_exp_err\": 0.001620,"),
              std::string::npos);
    EXPECT_EQ(csv.out.find("_exp_err"), std::string::npos);  // the file's own Mexp come without uncertainties

    // The rows themselves: Eexp and Mexp of 207Pb missing, not 0.
    const auto rows = runTool(f, "derive EMASS.DAT --rows --csv");
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.out.rfind("A,Z,N,Beta2,Beta4,Esh,Eexp,Eth,Mexp,Mth\n#", 0), 0u) << rows.out;  // names first
    EXPECT_NE(rows.out.find("\n207,82,125,0.0000,0.0100,-1.0000,,-1629.0000,,-22.3819\n"), std::string::npos)
        << rows.out;
}

TEST(AnalysisCommands, DeriveLevelsAndAlphaHalfLives) {
    RunFolder f;
    writeLeadFile(f);
    // 207Pb at a nearly spherical shape: its odd neutron in 3p1/2, the spin
    // j; the even-even neighbours 0+.
    const auto json = runTool(f, "derive EMASS.DAT --levels --alpha --json --jobs 2");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"Jpi_th\": \"0+\", \"twoJ_th\": 0, \"parity_th\": 1, \"spin_rule\": \"even-even\", "
                            "\"level_n\": null"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"Jpi_th\": \"1/2-\", \"twoJ_th\": 1, \"parity_th\": -1, \"spin_rule\": \"j\", "
                            "\"level_n\": 63,"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"Omega_pi_n\": \"1/2-\", \"label_n\": \"1/2[501]\", \"nlj_n\": \"3p1/2\","),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"log10T_alpha_th\": null"), std::string::npos);
    // The lowest-quasiparticle rule: 3p1/2 is the level nearest the Fermi
    // level of 207Pb's neutrons as well; the rule is in spin_rule and the
    // notes, and the next-level rule given explicitly is the default.
    const auto qp = runTool(f, "derive EMASS.DAT --levels --spin-rule quasiparticle --pairing lipkin-nogami --json");
    ASSERT_EQ(qp.status, 0) << qp.err;
    EXPECT_NE(qp.out.find("\"spin_rule\": \"j-qp\", \"level_n\": 63,"), std::string::npos) << qp.out;
    EXPECT_NE(qp.out.find("\"degenerate_n\": 0, \"qpGain_n\": 0.0000, \"qpGap_n\": "), std::string::npos) << qp.out;
    EXPECT_NE(qp.out.find("spin rule quasiparticle (lipkin-nogami, average gap 4.8 / n^(1/3) MeV)"), std::string::npos);
    EXPECT_EQ(runTool(f, "derive EMASS.DAT --levels --spin-rule next-level").out,
              runTool(f, "derive EMASS.DAT --levels").out);
    // The same at the sphere, and the text form with "-" for what is missing.
    const auto sphere = runTool(f, "derive EMASS.DAT --spherical-levels");
    ASSERT_EQ(sphere.status, 0) << sphere.err;
    EXPECT_NE(sphere.out.find("# levels: at the sphere (beta = 0)"), std::string::npos);
    EXPECT_NE(sphere.out.find(" 1/2-  "), std::string::npos) << sphere.out;
    EXPECT_NE(sphere.out.find(" 3p1/2 "), std::string::npos) << sphere.out;

    // A run of the set USER takes its parameters from the settings beside it
    // (here those of KR, whose header the file prints): the same levels.
    std::string settings = "# settings\nset = USER\n";
    const emass::ModelParameters kr = emass::krParameterSet().params;
    emass::forEachParameter(kr, [&](const emass::ParameterField& p, const auto& v) {
        char value[64];
        std::snprintf(value, sizeof value, "%.17g", static_cast<double>(v));
        settings += std::string(p.name) + " = " + value + "\n";
    });
    f.write("EMASS.SETTINGS", settings);
    const std::string krText = f.read("EMASS.DAT");
    f.write("USER.DAT", " USER" + krText.substr(krText.find('\n')));
    const auto user = runTool(f, "derive USER.DAT --levels --json");
    ASSERT_EQ(user.status, 0) << user.err;
    EXPECT_NE(user.out.find("\"Omega_pi_n\": \"1/2-\", \"label_n\": \"1/2[501]\", \"nlj_n\": \"3p1/2\","),
              std::string::npos)
        << user.out;
    const std::size_t v0 = settings.find("V0 = ");
    f.write("EMASS.SETTINGS", settings.substr(0, v0) + "V0 = -47.4x\n" + settings.substr(settings.find('\n', v0) + 1));
    const auto damaged = runTool(f, "derive USER.DAT --levels");
    EXPECT_EQ(damaged.status, emass::kExitReadError);
    EXPECT_NE(damaged.err.find("./EMASS.SETTINGS: line 12: the value of V0 \"-47.4x\" is not a number"),
              std::string::npos)
        << damaged.err;

    // 212Po with the 2020 Q-value 8.954195 MeV: log10 T = -6.8032 (294 ns
    // measured), its error from the uncertainty of Q.
    f.write("PO.DAT", emassDatText({{208, 82, 0.0, ethFor(208, 82, -21.7485, -0.2), -21.7485},
                                    {212, 84, 0.0, ethFor(212, 84, -10.3694, 0.1), -10.3694}}));
    const auto po = runTool(f, "derive PO.DAT --alpha --csv --reference '" + kSource + "/data/mass.mas20'");
    ASSERT_EQ(po.status, 0) << po.err;
    const std::vector<std::string> lines = emass::testing::linesOf(po.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find(",log10T_alpha_th,log10T_alpha_th_err,log10T_alpha_exp,log10T_alpha_exp_err"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines.back().find(",-6.8032,0.0"), std::string::npos) << lines.back();
}

TEST(AnalysisCommands, StatsOutputs) {
    RunFolder f;
    writeLeadFile(f);
    f.write("peer.dat", "Z N M\n82 124 -23.7855\n82 126 -21.0\n");
    const auto text = runTool(f, "stats EMASS.DAT --known peer.dat --peer other=peer.dat");
    ASSERT_EQ(text.status, 0) << text.err;
    // Two nuclei with residuals 0.4 and -0.2: rms sqrt(0.1) = 0.3162, mean 0.1, sd 0.3.
    EXPECT_NE(text.out.find("all                        |        2  0.3162  0.1000  0.3000 |        1  0.6000  0.6000  "
                            "0.0000 |        0       -       -       -"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nin peer.dat\n"), std::string::npos);
    EXPECT_NE(text.out.find("\nnot in peer.dat\n"), std::string::npos);
    // The peer: residuals 0 and 0.7485 on the same two nuclei (mean 0.37425).
    EXPECT_NE(text.out.find("all                            2   0.3162 (0.1000)   0.5293 (0.3742)"),
              std::string::npos)
        << text.out;

    const auto json = runTool(f, "stats EMASS.DAT --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("{\"region\": \"all\", \"mass\": {\"count\": 2, \"rms\": 0.316"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"Qalpha\": {\"count\": 0, \"rms\": null, \"mean\": null, \"sd\": null}"),
              std::string::npos);
}

// A chart computed in parts: the parts together give the statistics of the
// whole, S2n of 208Pb formed across them; parts of another set, or with a
// nucleus twice, are refused.
TEST(AnalysisCommands, StatsOfAChartInParts) {
    RunFolder f;
    writeLeadFile(f);
    f.write("part1.dat", emassDatText({{206, 82, 0.0, ethFor(206, 82, -23.7855, 0.4), -23.7855}}));
    const std::string rest = emassDatText({{207, 82, 0.0, -1629.0, 0, false},
                                           {208, 82, 0.0, ethFor(208, 82, -21.7485, -0.2), -21.7485}});
    f.write("part2.dat", rest);
    const auto whole = runTool(f, "stats EMASS.DAT");
    const auto parts = runTool(f, "stats part1.dat part2.dat");
    ASSERT_EQ(parts.status, 0) << parts.err;
    EXPECT_NE(parts.out.find("all                        |        2  0.3162  0.1000  0.3000 |        1  0.6000"),
              std::string::npos)
        << parts.out;
    EXPECT_NE(parts.out.find("# part1.dat + part2.dat: set KR, NDIM 2, 2 nuclei"), std::string::npos) << parts.out;
    EXPECT_EQ(parts.out.substr(parts.out.find("\nall")), whole.out.substr(whole.out.find("\nall")));

    std::string other = rest;
    other.replace(other.find("-15.5841"), 8, "-15.5900");
    f.write("other.dat", other);
    const struct {
        const char* args;
        const char* message;
    } refused[] = {
        {"stats part1.dat other.dat", "other.dat: is of another set than part1.dat"},
        {"stats EMASS.DAT part2.dat", "part2.dat: line 11: A = 207, Z = 82 stands in EMASS.DAT too (line 12): give each nucleus once"},
    };
    for (const auto& r : refused) {
        const auto o = runTool(f, r.args);
        EXPECT_EQ(o.status, emass::kExitReadError) << r.args;
        EXPECT_NE(o.err.find(r.message), std::string::npos) << r.args << ": " << o.err;
        EXPECT_EQ(o.out, "");
    }
}


// The parametric uncertainties from a covariance: 206Pb to 208Pb, their
// details beside EMASS.DAT, av alone free with a standard error of 5 keV.
TEST(AnalysisCommands, DeriveWithCovariance) {
    RunFolder f;
    const emass::ModelParameters p = emass::krParameterSet().params;
    std::string details = emass::fit::detailsHeader("KR", 2, p);
    std::vector<emass::testing::FixtureRow> rows;
    for (double A : {206.0, 207.0, 208.0}) {
        emass::fit::NucleusDetails d;
        d.A = A;
        d.Z = 82;
        d.S = -14.0 + (208 - A);
        d = emass::fit::testing::withEnergy(d, p);
        details += emass::fit::detailsRow(d);
        rows.push_back({A, 82, 0.0, d.Eth, 0, false});
    }
    f.write("EMASS.DAT", emassDatText(rows));
    emass::fit::CovarianceFile c;
    c.details = "fit/details.txt";
    c.reference = "AME2003.dat";
    c.nuclei = 2149;
    c.weights = "none";
    c.free = {0};
    c.values = {p.av};
    c.errors = {0.005};
    c.covariance = {{0.005 * 0.005}};
    f.write("fit.cov", emass::fit::covarianceText(c));

    const auto missing = runTool(f, "derive EMASS.DAT --covariance fit.cov");
    EXPECT_EQ(missing.status, emass::kExitReadError);
    EXPECT_NE(missing.err.find("details.txt: the details file cannot be opened"), std::string::npos) << missing.err;

    f.write("details.txt", details);
    const auto csv = runTool(f, "derive EMASS.DAT --covariance fit.cov --csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<std::string> data;
    for (const std::string& l : emass::testing::linesOf(csv.out)) {
        if (!l.empty() && l[0] != '#') data.push_back(l);
    }
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0].substr(data[0].size() - 34), ",M_th_err,S2n_th_err,Qalpha_th_err") << data[0];
    // The last three values of 208Pb: M_th_err, S2n_th_err and an empty Qalpha_th_err.
    const std::string& lead = data[3];
    const std::size_t a = lead.rfind(',', lead.rfind(',', lead.size() - 1) - 1);
    const std::size_t m = lead.rfind(',', a - 1);
    const double massError = std::stod(lead.substr(m + 1, a - m - 1));
    const double s2nError = std::stod(lead.substr(a + 1));
    EXPECT_EQ(lead.back(), ',');
    // dE/dav is about A (volume energy av A): about 1 MeV for 5 keV; S2n takes
    // the difference of two such derivatives, about 2 av.
    EXPECT_GT(massError, 0.5);
    EXPECT_LT(massError, 1.1);
    EXPECT_GT(s2nError, 0.002);
    EXPECT_LT(s2nError, 0.02);
    EXPECT_NE(csv.out.find("# parametric uncertainties (one standard deviation, MeV) from the covariance of av in "
                           "fit.cov"),
              std::string::npos);

    // The details of another set.
    c.values = {p.av + 0.1};
    f.write("other.cov", emass::fit::covarianceText(c));
    const auto other = runTool(f, "derive EMASS.DAT --covariance other.cov --details details.txt");
    EXPECT_EQ(other.status, emass::kExitReadError);
    EXPECT_NE(other.err.find("details.txt: was computed with av = "), std::string::npos) << other.err;
    EXPECT_EQ(other.out, "");
}

}  // namespace

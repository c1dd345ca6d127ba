// The experimental mass table: its three forms, told apart by content; the
// whole table read and checked when it is made; lookups (first match, every
// record reachable) and the conversion to energies.
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <string>

#include "core/errors.hpp"
#include "core/model_constants.hpp"
#include "program/mass_table.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::MassTable;
using emass::MassTableForm;
using emass::ReadError;

// `count` records of nuclei that no test looks up (hydrogen isotopes, each
// once).
std::string filler(int count) {
    std::string s;
    // Distinct nuclei with A at most 999, as a table may hold.
    for (int i = 0; i < count; ++i) {
        s += "  " + std::to_string(10 + i % 900) + "  " + std::to_string(1 + i / 900) + "  7.2890\n";
    }
    return s;
}

// The header of the 2020 evaluation's file, down to its column captions.
std::string evaluationHeader2020() {
    return "1    a0dsskgw                                 A T O M I C   M A S S   A D J U S T M E N T\n"
           "   format    :  a1,i3,i5,i5,i5,1x,a3,a4,1x,f14.6,f12.6,f13.5,1x,f10.5,1x,a2,f13.5,f11.5,1x,i3,1x,"
           "f13.6,f12.6\n"
           "N-Z    N    Z   A  EL    O     MASS EXCESS           BINDING ENERGY/A        BETA-DECAY ENERGY\n"
           "                                   (keV)                  (keV)                    (keV)\n";
}

// Records of the 2020 file (16O, 17O, and 3Li whose mass is estimated), and
// one in its layout whose mass cannot be given, as the file marks such a value.
const char* const kOxygen16 =
    "   0    8    8   16 O         -4737.00217     0.00030    7976.2072     0.0002  B- -15412.1840     5.3642   15 994914.61926     0.00032\n";
const char* const kOxygen17 =
    "   1    9    8   17 O          -808.76421     0.00064    7750.7291     0.0002  B-  -2760.4655     0.2479   16 999131.75595     0.00069\n";
const char* const kLithium3 =
    "  -3    0    3    3 Li  -pp   28667#       2000#        -2267#       667#      B-      *                    3 030775#       2147#\n";
const char* const kNotCalculable =
    "  -6    5   11   16 Na   x      *                          *                   B-      *\n";

TEST(MassTable, LookupCases) {
    struct Case {
        const char* what;
        std::string table;
        double A, Z;
        bool found;
        double Mexp;
    };
    const Case cases[] = {
        {"integer and decimal-point forms match", filler(3) + "2.08d2, 82.  -21.7485\n", 208, 82, true, -21.7485},
        {"rest of the line after the third value skipped", "208 82 -21.7485 0.0012 extra text\n16 8 -4.737\n", 208,
         82, true, -21.7485},
        {"blank lines between records", "\n16 8 -4.737\n\n  \n208 82 -21.7485\n", 208, 82, true, -21.7485},
        {"records after the 2185th are read", filler(3000) + "208 82 -21.7485\n", 208, 82, true, -21.7485},
        {"a short table without the nucleus: not found", filler(100), 208, 82, false, 0},
        {"A and Z must both match", "208 83 -1.0\n209 82 -2.0\n" + filler(10), 208, 82, false, 0},
        {"12C has a mass excess of exactly 0", "12 6 0\n", 12, 6, true, 0.0},
        {"CR LF line ends", "16 8 -4.737\r\n208 82 -21.7485\r\n", 208, 82, true, -21.7485},
    };
    for (const Case& c : cases) {
        const MassTable table(c.table, "AME2003.dat");
        EXPECT_EQ(table.form(), MassTableForm::ownRecords) << c.what;
        const auto m = table.lookup(c.A, c.Z);
        ASSERT_EQ(m.has_value(), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(m->Mexp, c.Mexp) << c.what;
            EXPECT_EQ(m->Eexp, emass::experimentalEnergy(c.A, c.Z, c.Mexp)) << c.what;
        }
    }
}

// Every damaged table is refused when it is read, before any lookup, with
// the table's name and the line.
TEST(MassTable, DamagedTablesAreRefusedWhenRead) {
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string table;
        const char* message;
    };
    const Case cases[] = {
        {"a record of two values", "16 8 -4.737\n17 8\n18 8 -0.783\n",
         "line 2: the record holds 2 of its 3 values (mass number A, proton number Z, mass excess in MeV)"},
        {"a record spread over lines", "208\n82\n-21.7485\n", "line 1: the record holds 1 of its 3 values"},
        {"a value not a number", "16 8 -4.737\n208 82 abc\n", "line 2: \"abc\" is not a number"},
        {"trailing garbage", "16 8 -4.737e\n", "line 1: \"-4.737e\" is not a number"},
        {"beyond a double", "16 8 1e999\n", "line 1: \"1e999\" is out of the range of a number"},
        {"a NUL byte", "16 8" + nul + " -4.737\n", "line 1: \"8\\x00\" is not a number"},
        {"A not whole", "16.5 8 -4.737\n", "line 1: A = 16.5 is not a whole number of at least 0"},
        {"Z negative", "16 -8 -4.737\n", "line 1: Z = -8 is not a whole number of at least 0"},
        {"Z above A: a Z N M table without its header", "8 8 -4.737\n8 9 -0.809\n",
         "line 2: Z = 9 is above A = 8 (a table of Z, N and mass excess needs the header line \"Z N M\")"},
        {"empty", "", "the mass table holds no record"},
        {"only blank lines", "\n  \n", "the mass table holds no record"},
        {"Z N M: a record of two values", "Z N M\n8 8 -4.737\n8 9\n",
         "line 3: the record holds 2 of its 3 values (proton number Z, neutron number N, mass excess in MeV)"},
        {"Z N M: N not whole", "Z N M\n8 8.5 -4.737\n", "line 2: N = 8.5 is not a whole number of at least 0"},
        {"Z N M: header only", "# model\nZ N M\n", "the mass table holds no record"},
        {"evaluation: a damaged record among the records",
         evaluationHeader2020() + kOxygen16 + "   1    9    8   17 O          -808.76x21\n",
         "line 6: \"-808.76x21\" is not a number"},
        {"evaluation: a line that is no record after the first record",
         evaluationHeader2020() + kOxygen16 + "   1    9    8    7 O          -808.76421\n",
         "line 6: not a record of the layout the header states"},
        // Every nucleus once, and one that can exist, in every form.
        {"a nucleus twice", "208 82 -21.7485\n16 8 -4.737\n208. 82. -99.0\n",
         "line 3: the nucleus A = 208, Z = 82 stands twice (also on line 1)"},
        {"A of 0", "0 0 1.0\n", "line 1: A = 0 is no nucleus (A must be at least 1)"},
        {"Z N M: a nucleus twice", "Z N M\n8 8 -4.737\n8 8 -4.737\n", "line 3: the nucleus A = 16, Z = 8 stands twice"},
        {"evaluation: a nucleus twice", evaluationHeader2020() + kOxygen16 + kOxygen16,
         "line 6: the nucleus A = 16, Z = 8 stands twice (also on line 5)"},
        // The first records are records: a damaged one is never taken for
        // a header line.
        {"evaluation: the first record damaged",
         evaluationHeader2020() + "   0    8    x   16 O         -4737.00217     0.00030\n" + kOxygen16,
         "line 5: not a record of the layout the header states"},
        {"evaluation: a damaged uncertainty",
         evaluationHeader2020() + "   0    8    8   16 O         -4737.00217     0.0x030\n",
         "line 5: \"0.0x030\" is not a number"},
        {"evaluation: a negative uncertainty",
         evaluationHeader2020() + "   0    8    8   16 O         -4737.00217    -0.00030\n",
         "line 5: the uncertainty of the mass excess -0.0003 is not a finite value of at least 0"},
        {"evaluation: a damaged estimate is an error too",
         evaluationHeader2020() + kOxygen16 + "  -3    0    3    3 Li  -pp   286x7#       2000#\n",
         "line 6: \"286x7.\" is not a number"},
        {"evaluation: only estimates", evaluationHeader2020() + kLithium3,
         "the mass table holds no record (only estimated values, which count with --estimates)"},
        {"evaluation: banner without a format line",
         "1    a0dsskgw                                 A T O M I C   M A S S   A D J U S T M E N T\n" +
             std::string(kOxygen16),
         "line 1: an atomic-mass evaluation file whose header has no format line"},
        {"evaluation: a format line of another layout", "   format    :  a1,i3,f14.6\n" + std::string(kOxygen16),
         "line 1: the format line does not give the layout of an atomic-mass file"},
    };
    for (const Case& c : cases) {
        try {
            const MassTable table(c.table, "AME2003.dat");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.source(), "AME2003.dat") << c.what;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(MassTable, EvaluationFileRecords) {
    const std::string text = evaluationHeader2020() + kOxygen16 + kLithium3 + kNotCalculable + kOxygen17;
    const MassTable measured(text, "mass.mas20");
    EXPECT_EQ(measured.form(), MassTableForm::massEvaluation);
    ASSERT_EQ(measured.records().size(), 2u);
    EXPECT_EQ(measured.estimatesLeftOut(), 1u);
    // keV in the file, MeV in the table.
    EXPECT_DOUBLE_EQ(*measured.massExcess(16, 8), -4.73700217);
    EXPECT_DOUBLE_EQ(*measured.massExcess(17, 8), -0.80876421);
    EXPECT_FALSE(measured.massExcess(3, 3).has_value());    // estimated: left out
    EXPECT_FALSE(measured.massExcess(16, 11).has_value());  // "*": no value

    // The uncertainty of the mass excess, MeV; the program's own records
    // give none.
    EXPECT_DOUBLE_EQ(*measured.records()[0].uncertainty, 0.00030e-3);
    EXPECT_DOUBLE_EQ(*measured.records()[1].uncertainty, 0.00064e-3);
    EXPECT_FALSE(MassTable("16 8 -4.737 0.1\n", "AME2003.dat").records()[0].uncertainty.has_value());

    const MassTable withEstimates(text, "mass.mas20", true);
    ASSERT_EQ(withEstimates.records().size(), 3u);
    EXPECT_DOUBLE_EQ(*withEstimates.records()[1].uncertainty, 2.0);  // "2000#" keV
    EXPECT_DOUBLE_EQ(*withEstimates.massExcess(3, 3), 28.667);
    EXPECT_TRUE(withEstimates.records()[1].estimated);
    EXPECT_FALSE(withEstimates.records()[0].estimated);
    EXPECT_FALSE(withEstimates.massExcess(16, 11).has_value());
}

// The layout comes from the file's own format line: the 2016 edition has a
// mass-excess field one column narrower than the 2020 one.
TEST(MassTable, EvaluationFileOfTheEarlierLayout) {
    const MassTable table = MassTable::load(std::filesystem::path(EMASS_TEST_DATA_DIR) /
                                            "mass_evaluation_2016_layout.txt");
    EXPECT_EQ(table.form(), MassTableForm::massEvaluation);
    EXPECT_DOUBLE_EQ(*table.massExcess(16, 8), -4.7370014);
    EXPECT_DOUBLE_EQ(*table.massExcess(14, 8), 8.007781);  // its uncertainty fills the next columns
    EXPECT_DOUBLE_EQ(*table.massExcess(14, 6), 3.0198932);
    EXPECT_EQ(table.records().size(), 5u);  // 16Ne estimated, 16Na without a value
    EXPECT_DOUBLE_EQ(*MassTable::load(std::filesystem::path(EMASS_TEST_DATA_DIR) / "mass_evaluation_2016_layout.txt",
                                      true)
                          .massExcess(16, 10),
                     23.987);
}

// The 1983 edition states no format line; its records are read by the
// column-name line it shares with the later editions: A on the first record
// of each mass number only, the page headers repeated, isomers after their
// ground states, the pions first, uncertainties that run into the next field.
TEST(MassTable, EvaluationFileOf1983) {
    const std::filesystem::path file = std::filesystem::path(EMASS_TEST_DATA_DIR) / "mass_evaluation_1983_layout.txt";
    const MassTable table = MassTable::load(file);
    EXPECT_EQ(table.form(), MassTableForm::massEvaluation);
    EXPECT_DOUBLE_EQ(*table.massExcess(3, 2), 14.931319);     // A blank: N + Z
    EXPECT_DOUBLE_EQ(*table.massExcess(26, 13), -12.209911);  // the ground state, not the isomer after it
    EXPECT_DOUBLE_EQ(*table.massExcess(16, 10), 23.988811);   // just before a page's header
    EXPECT_DOUBLE_EQ(*table.massExcess(17, 6), 21.026718);    // just after it
    EXPECT_DOUBLE_EQ(*table.records().back().uncertainty, 2.126e-3);
    EXPECT_DOUBLE_EQ(*table.massExcess(241, 93), 54.262024);
    EXPECT_DOUBLE_EQ(*table.records()[table.records().size() - 2].uncertainty, 0.100023);
    EXPECT_FALSE(table.massExcess(17, 5).has_value());  // "44013#": estimated
    EXPECT_EQ(table.estimatesLeftOut(), 1u);
    EXPECT_EQ(table.records().size(), 14u);  // n, 1H, 2H, 3H, 3He, 26Ne..26Si (5), 16Ne, 17C, 241Np, 241Pu
    EXPECT_DOUBLE_EQ(*MassTable::load(file, true).massExcess(17, 5), 44.013);

    // The whole edition as it is published, where it is beside the project.
    const std::filesystem::path whole =
        std::filesystem::path(EMASS_SOURCE_DIR) / ".." / "shared" / "data" / "evaluations" / "mass.mas83";
    if (std::filesystem::exists(whole)) {
        const MassTable edition = MassTable::load(whole);
        EXPECT_EQ(edition.records().size(), 1589u);
        EXPECT_EQ(edition.estimatesLeftOut(), 620u);
        EXPECT_DOUBLE_EQ(*edition.massExcess(208, 82), -21.772173);
    }
}

TEST(MassTable, TheEvaluationOf2020AsItShips) {
    const std::filesystem::path file = std::filesystem::path(EMASS_SOURCE_DIR) / "data" / "mass.mas20";
    const MassTable table = MassTable::load(file);
    EXPECT_EQ(table.form(), MassTableForm::massEvaluation);
    EXPECT_EQ(table.name(), file.string());  // named as given
    EXPECT_DOUBLE_EQ(*table.massExcess(16, 8), -4.73700217);
    EXPECT_DOUBLE_EQ(*table.massExcess(1, 0), 8.07131806);      // the neutron
    EXPECT_DOUBLE_EQ(*table.massExcess(208, 82), -21.748519);  // 208Pb
    EXPECT_EQ(*table.massExcess(12, 6), 0.0);
    EXPECT_FALSE(table.massExcess(3, 3).has_value());  // 3Li: estimated
    // 3558 nuclides, 1008 of them estimated.
    EXPECT_EQ(table.records().size(), 2550u);
    EXPECT_EQ(table.estimatesLeftOut(), 1008u);
    EXPECT_EQ(MassTable::load(file, true).records().size(), 3558u);
}

TEST(MassTable, ZNMTables) {
    struct Case {
        const char* what;
        std::string table;
    };
    const Case cases[] = {
        {"plain header", "Z N M\n8 8 -4.737\n8 9 -0.809\n"},
        {"header in a comment, commas, more columns", "# a model table\n# Z, N, Mth, Eb\n8, 8, -4.737, 127.6\n"
                                                      "# the next isotope\n8, 9, -0.809, 131.8\n"},
        {"lower case, blank lines", "\n z  n  mass_excess\n\n8 8 -4.737\n8 9 -0.809\n"},
    };
    for (const Case& c : cases) {
        const MassTable table(c.table, "model.dat");
        EXPECT_EQ(table.form(), MassTableForm::zNM) << c.what;
        EXPECT_EQ(table.massExcess(16, 8), -4.737) << c.what;
        EXPECT_EQ(table.massExcess(17, 8), -0.809) << c.what;
        EXPECT_FALSE(table.massExcess(17, 9).has_value()) << c.what;
    }
    // A header whose third column is not a mass excess is not this form.
    EXPECT_THROW(MassTable("Z N BE\n8 8 127.6\n", "model.dat"), ReadError);
}

TEST(MassTable, MissingFileIsReportedByName) {
    emass::testing::RunFolder folder;
    try {
        MassTable::load(folder / "AME2003.dat");
        ADD_FAILURE() << "no error for a missing table";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.source(), (folder / "AME2003.dat").string());
    }
}

TEST(MassTable, EnergiesUseTheSinglePrecisionConstants) {
    // Expected values computed separately with the constants rounded to
    // single precision (0.008665, 0.00084, 931.4943).
    EXPECT_DOUBLE_EQ(emass::experimentalEnergy(208, 82, -21.7485), -1636.4380381861295);
    EXPECT_DOUBLE_EQ(emass::experimentalEnergy(14, 6, 3.0199), -105.28494621169999);
    EXPECT_DOUBLE_EQ(emass::theoreticalMassExcess(-1624.9442, 208, 82), -10.25466181387037);
    // The two conversions are each other's inverse.
    EXPECT_NEAR(emass::theoreticalMassExcess(emass::experimentalEnergy(208, 82, -21.7485), 208, 82), -21.7485,
                1e-9);
    // The formula the outputs state is this conversion, to its seven decimals.
    const double perZ = emass::theoreticalMassExcess(0.0, 0.0, 0.0) - emass::theoreticalMassExcess(0.0, 0.0, 1.0);
    const double perA = emass::theoreticalMassExcess(0.0, 1.0, 0.0) - emass::theoreticalMassExcess(0.0, 0.0, 0.0);
    char stated[80];
    std::snprintf(stated, sizeof stated, "Eth - %.7f Z + %.7f A", perZ, perA);
    EXPECT_STREQ(stated, emass::kTheoryMassFormula);
}

TEST(MassTable, StandardTable) {
    const std::filesystem::path path = EMASS_MASS_TABLE_PATH;
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; set EMASS_MASS_TABLE when configuring";
    const MassTable table = MassTable::load(path);
    EXPECT_EQ(table.form(), MassTableForm::ownRecords);
    EXPECT_EQ(table.records().size(), 2185u);
    const auto lead = table.lookup(208, 82);
    ASSERT_TRUE(lead.has_value());
    EXPECT_EQ(lead->Mexp, -21.748455);
    const auto last = table.lookup(265, 106);  // its last record
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Mexp, 112.817611);
    EXPECT_FALSE(table.lookup(300, 120).has_value());
}

}  // namespace

// Lookups in the experimental mass table: first match, the record limit, the
// end of the table, and the conversion to energies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/errors.hpp"
#include "program/mass_table.hpp"
#include "support/run_folder.hpp"

namespace {

using emass::MassTable;
using emass::massTableRecordLimit;
using emass::ReadError;

// `count` records of a nucleus that no test looks up.
std::string filler(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "  1  1  7.2890\n";
    return s;
}

TEST(MassTable, LookupCases) {
    struct Case {
        const char* what;
        std::string table;
        double A, Z;
        bool found;
        double Mexp;
    };
    const Case cases[] = {
        {"first of two records wins", "208 82 -21.7485\n208. 82. -99.0\n" + filler(10), 208, 82, true, -21.7485},
        {"integer and decimal-point forms match", filler(3) + "2.08d2, 82.  -21.7485\n", 208, 82, true, -21.7485},
        {"record over several lines, rest of line skipped",
         "208\n 82\n-21.7485 0.0012 extra text\n16 8 -4.737\n", 16, 8, true, -4.737},
        {"record at the limit is found", filler(massTableRecordLimit - 1) + "208 82 -21.7485\n", 208, 82, true,
         -21.7485},
        {"record after the limit is not reached", filler(massTableRecordLimit) + "208 82 -21.7485\n", 208, 82,
         false, 0},
        {"exactly the limit without the nucleus", filler(massTableRecordLimit), 208, 82, false, 0},
        {"A and Z must both match", "208 83 -1.0\n209 82 -2.0\n" + filler(massTableRecordLimit), 208, 82, false,
         0},
    };
    for (const Case& c : cases) {
        const MassTable table(c.table, "AME2003.dat");
        const auto m = table.lookup(c.A, c.Z);
        ASSERT_EQ(m.has_value(), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(m->Mexp, c.Mexp) << c.what;
        }
        // A second lookup reads the table from its beginning again.
        const auto again = table.lookup(c.A, c.Z);
        EXPECT_EQ(again.has_value(), c.found) << c.what;
    }
}

TEST(MassTable, ShortOrBadTablesAreReadErrorsNamingTheTable) {
    struct Case {
        std::string table;
        const char* message;
    };
    const Case cases[] = {
        {filler(100), "line 101: the input ends after 0 of the 3 values of a read (record 101, looking up A = 208, Z = 82)"},
        {filler(5) + "208 82\n", "the input ends after 2 of the 3 values"},
        {filler(5) + "208 82 -21.7485x\n", "line 6: \"-21.7485x\" is not a number"},
        {"", "line 1: the input ends"},
    };
    for (const Case& c : cases) {
        const MassTable table(c.table, "AME2003.dat");
        try {
            table.lookup(208, 82);
            ADD_FAILURE() << "no error for a table of " << c.table.size() << " characters";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.source(), "AME2003.dat");
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A nucleus found before the table ends is no error.
    EXPECT_TRUE(MassTable("208 82 -21.7485\n", "AME2003.dat").lookup(208, 82).has_value());
}

TEST(MassTable, MissingFileIsReportedByName) {
    emass::testing::RunFolder folder;
    try {
        MassTable::load(folder / "AME2003.dat");
        ADD_FAILURE() << "no error for a missing table";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.source(), "AME2003.dat");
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
}

TEST(MassTable, StandardTableHasTheLimitOfRecords) {
    const std::filesystem::path path = EMASS_MASS_TABLE_PATH;
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; set EMASS_MASS_TABLE when configuring";
    const MassTable table = MassTable::load(path);
    const auto lead = table.lookup(208, 82);
    ASSERT_TRUE(lead.has_value());
    EXPECT_EQ(lead->Mexp, -21.748455);
    const auto last = table.lookup(265, 106);  // its last record
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Mexp, 112.817611);
    EXPECT_FALSE(table.lookup(300, 120).has_value());  // all records read, no error
}

}  // namespace

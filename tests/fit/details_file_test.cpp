// The details file: written and read back exactly, its description of the
// run, and the damage the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "program/parameter_sets.hpp"
#include "fit/details_file.hpp"
#include "fit/synthetic_details.hpp"
#include "core/errors.hpp"

namespace emass::fit {
namespace {

// The text is the header followed by one row per nucleus, in the order given, so `rows[i]` is
// expected back as row i. The defaults are the KR* set with NDIM 3; tests of other sets must pass
// the label and dimension that belong to `p`.
std::string fileOf(const ModelParameters& p, const std::vector<NucleusDetails>& rows, const char* label = "KR*",
                   int NDIM = 3) {
    std::string s = detailsHeader(label, NDIM, p);
    for (const NucleusDetails& d : rows) s += detailsRow(d);
    return s;
}

// Equality alone would accept 0.0 for -0.0, so the sign bits are compared as well. `a != a` holds
// only for a NaN, so two NaNs of the same sign count as equal whatever their payload.
bool sameBits(double a, double b) { return std::signbit(a) == std::signbit(b) && (a == b || (a != a && b != b)); }

TEST(DetailsFile, ReadsBackEveryValueExactly) {
    ModelParameters p = krStarParameterSet().params;
    // The sum is 0.30000000000000004, which needs 17 significant digits; a header written with
    // fewer would read back as a neighbouring double.
    p.g1 = 0.1 + 0.2;  // not a short decimal
    std::vector<NucleusDetails> rows = testing::syntheticNuclei(20, p);
    rows[3].beta3 = -0.0;
    rows[4].S = 4.9406564584124654e-324;  // the smallest subnormal
    // The lowest finite double. Rounded to 16 digits it would read 1.797693134862316e308, which is
    // past the range of a double.
    rows[5].M = -1.7976931348623157e308;
    rows[6].Eth = 1.0 / 3.0;
    // The rows edited above no longer agree with the energies of their set. The reader has to take
    // them as they stand; comparing rows with the set is the work of `worstPartsMismatch`.
    const DetailsTable t = parseDetails(fileOf(p, rows), "d.txt");
    EXPECT_EQ(t.setLabel, "KR*");
    EXPECT_EQ(t.NDIM, 3);
    EXPECT_EQ(t.params.g1, p.g1);
    EXPECT_EQ(t.params.V0, p.V0);
    EXPECT_EQ(t.params.ZCOUL, p.ZCOUL);
    EXPECT_EQ(t.params.IMIRR, p.IMIRR);
    // An ASSERT, because the loop indexes both lists by the same `i`.
    ASSERT_EQ(t.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NucleusDetails &a = rows[i], &b = t.rows[i];
        // The first entry names `std::pair` so that the type of the list can be deduced; the bare
        // braces after it convert to that type. A new column needs its own pair here, or its round
        // trip goes untested.
        for (auto [x, y] : {std::pair{a.A, b.A}, {a.Z, b.Z}, {a.beta2, b.beta2}, {a.beta3, b.beta3},
                            {a.beta4, b.beta4}, {a.beta6, b.beta6}, {a.ELD, b.ELD}, {a.deformation, b.deformation},
                            {a.S, b.S}, {a.M, b.M}, {a.Esh, b.Esh}, {a.Eth, b.Eth}}) {
            EXPECT_TRUE(sameBits(x, y)) << i << ": " << x << " " << y;
        }
    }
}

// A run with the pairing correction says so in the header (its S and M hold
// it); one without has no pairing lines and reads back as none.
TEST(DetailsFile, PairingLinesReadBack) {
    const ModelParameters p = krStarParameterSet().params;
    const std::vector<NucleusDetails> rows = testing::syntheticNuclei(2, p);
    EXPECT_EQ(detailsHeader("KR*", 3, p).find("pairing"), std::string::npos);
    EXPECT_FALSE(parseDetails(fileOf(p, rows), "d.txt").pairing.enabled());
    // 5.25 is exact in binary and short in decimal, so both the text and the value read back can
    // be compared exactly.
    const PairingSettings ln{PairingMethod::LipkinNogami, 5.25};
    std::string text = detailsHeader("KR*", 3, p, ln);
    EXPECT_NE(text.find("# pairing lipkin-nogami\n# pairing-gap 5.25\n"), std::string::npos);
    for (const NucleusDetails& d : rows) text += detailsRow(d);
    const DetailsTable t = parseDetails(text, "d.txt");
    EXPECT_EQ(t.pairing.method, PairingMethod::LipkinNogami);
    EXPECT_EQ(t.pairing.gapConstant, 5.25);
    std::string bad = text;
    // 13 is the length of "lipkin-nogami". Only the name of the method changes, so the refusal
    // comes from the unknown name and not from a damaged line.
    bad.replace(bad.find("lipkin-nogami"), 13, "hfb");
    EXPECT_THROW(parseDetails(bad, "d.txt"), ReadError);
}

TEST(DetailsFile, ColumnsMayStandInAnyOrderAndLinesEndInCrLf) {
    const ModelParameters p = krParameterSet().params;
    const std::vector<NucleusDetails> rows = testing::syntheticNuclei(2, p);
    std::string header = detailsHeader("KR", 2, p);
    // Cuts the header just before its column names and keeps the description lines, which still
    // end in a bare LF. The text built below therefore mixes both line endings.
    header = header.substr(0, header.rfind("A Z"));
    std::string text = header + "Eth Z A beta2 beta3 beta4 beta6 ELD deformation S M Esh\r\n";
    for (const NucleusDetails& d : rows) {
        const std::string row = detailsRow(d);
        std::vector<std::string> w;
        std::size_t a = 0;
        // Splits the row at spaces and at its final newline. For "16 8\n" the words start at 0 and
        // 3; then `a` is 5, past `size() - 1` = 4, and the loop ends.
        while (a < row.size() - 1) {
            const std::size_t b = row.find_first_of(" \n", a);
            w.push_back(row.substr(a, b - a));
            a = b + 1;
        }
        // Words 11, 1 and 0 are Eth, Z and A in the written order. They go first to match the
        // column line above, and words 2 to 10 keep their places.
        text += w[11] + " " + w[1] + " " + w[0];
        for (int k = 2; k < 11; ++k) text += " " + w[k];
        text += "\r\n";
    }
    const DetailsTable t = parseDetails(text, "d.txt");
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1].Eth, rows[1].Eth);
    EXPECT_EQ(t.rows[1].A, rows[1].A);
    EXPECT_EQ(t.rows[1].Esh, rows[1].Esh);
}

TEST(DetailsFile, RefusesDamageNamingTheLine) {
    const ModelParameters p = krParameterSet().params;
    const std::string good = fileOf(p, testing::syntheticNuclei(3, p), "KR", 2);
    const std::size_t firstRow = good.find("\n", good.find("A Z beta2")) + 1;
    const std::size_t header = good.find("A Z beta2");
    // Changes the first occurrence only. If `from` is missing, the expectation names it and
    // `replace` then throws `out_of_range`, so a case cannot quietly test undamaged text.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    const std::string lastRow = good.substr(good.rfind('\n', good.size() - 2) + 1);
    // The first row with its value in column `k` replaced.
    const auto firstRowWith = [&](std::size_t k, const std::string& value) {
        // Columns count from 0: 1 is Z, 8 is S and 11 is Eth. The last column ends at a newline
        // and not at a space, so both are searched for.
        std::string s = good;
        std::size_t at = firstRow;
        for (std::size_t i = 0; i < k; ++i) at = s.find(' ', at) + 1;
        const std::size_t end = s.find_first_of(" \n", at);
        return s.replace(at, end - at, value);
    };
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Each message is a fragment of the expected error. Where one edit does two kinds of damage,
    // the fragment fixes which is reported: renaming kappa to "kapa" gives the unknown name, not
    // the missing kappa.
    const std::vector<Case> cases = {
        {"empty", "", "is empty"},
        {"not details", "A Z mass\n", "line 1: not a details file"},
        {"another version", replaced("details 1", "details 2"), "version \"2\" cannot be read"},
        {"cut inside a value", good.substr(0, good.size() - 12), "line 24: the row is cut"},
        {"cut between values", good.substr(0, good.rfind(' ')) + "\n", "line 24: 11 values where the columns are 12"},
        {"extra value", good.substr(0, good.size() - 1) + " 7\n", "line 24: 13 values"},
        {"letter in a value", firstRowWith(1, "x"), "line 22: Z = \"x\" is not a finite number"},
        {"not a number", firstRowWith(8, "nan"), "line 22: S = \"nan\" is not a finite number"},
        {"infinite", firstRowWith(11, "-inf"), "line 22: Eth = \"-inf\" is not a finite number"},
        {"Fortran exponent", firstRowWith(6, "1.0D2"), "line 22: ELD = \"1.0D2\" is not"},
        {"nucleus twice", good + lastRow, "line 25: the nucleus A = "},
        {"unknown column", good.substr(0, header) + "A Z beta2 beta3 beta4 beta7 ELD deformation S M Esh Eth" +
                               good.substr(good.find('\n', header)),
         "line 21: unknown column \"beta7\""},
        {"column twice", good.substr(0, header) + "A Z beta2 beta3 beta4 beta4 ELD deformation S M Esh Eth" +
                             good.substr(good.find('\n', header)),
         "the column beta4 stands twice"},
        {"missing column", good.substr(0, header) + "A Z beta2 beta3 beta4 ELD deformation S M Esh Eth" +
                               good.substr(good.find('\n', header)),
         "the columns lack beta6"},
        {"parameter missing", replaced("# kappa", "# kapa"), "unknown description \"kapa\""},
        {"parameter twice", replaced("# kappa", "# av"), "av is given twice"},
        {"parameter not a number", replaced("# ZCOUL 1", "# ZCOUL one"), "ZCOUL = \"one\" is not a number"},
        {"IMIRR not whole", replaced("# IMIRR 0", "# IMIRR 0.5"), "IMIRR = \"0.5\" is not an integer"},
        {"description lacks a value", replaced("# IMIRR 0\n", ""), "the description of the run lacks IMIRR"},
        {"description after the rows", good + "# av 1\n", "a description line after the column names"},
        {"no rows and no columns", good.substr(0, header), "ends before its column names"},
        // The set as strictly as INPUT.KR: one the run refuses made no rows.
        {"IMIRR 5", replaced("# IMIRR 0", "# IMIRR 5"), "IMIRR = 5 is not 0 (no mirror nucleus) or 1"},
        {"a negative radius", replaced("# R0 1.38", "# R0 -1.38"), "the radius parameter R0 = -1.38"},
        {"a build line without its value", replaced("# version ", "# version\n# x "), "the version line is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseDetails(c.text, "run.details");
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.source(), "run.details");
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(DetailsFile, RowsThatAreNoNucleusAreRefused) {
    const ModelParameters p = krParameterSet().params;
    const std::string header = detailsHeader("KR", 2, p);
    // Each row has twelve finite values, so neither the column count nor the number check can
    // refuse it. What is wrong is a fractional A, Z = 0, Z = A (no neutrons) and a negative A.
    for (const char* row : {"16.5 8 0 0 0 0 1 1 0 0 0 1", "16 0 0 0 0 0 1 1 0 0 0 1", "16 16 0 0 0 0 1 1 0 0 0 1",
                            "-16 8 0 0 0 0 1 1 0 0 0 1"}) {
        EXPECT_THROW(parseDetails(header + row + "\n", "d"), ReadError) << row;
    }
}

TEST(DetailsFile, PartsMismatchTellsTheSetTheRowsWereMadeWith) {
    const ModelParameters kr = krParameterSet().params, krStar = krStarParameterSet().params;
    DetailsTable t = parseDetails(fileOf(kr, testing::syntheticNuclei(30, kr)), "d");
    // Exactly zero, not merely small: the text loses no bits and the same formula with the same
    // parameters gives the same energies again.
    EXPECT_EQ(worstPartsMismatch(t, kr).worst, 0.0);
    const PartsMismatch other = worstPartsMismatch(t, krStar);
    EXPECT_GT(other.worst, 1e-3);
    // One damaged digit in one row.
    t.rows[17].Eth += 0.01;
    const PartsMismatch damaged = worstPartsMismatch(t, kr);
    // Only Eth was changed, so the row's other values still agree with the set and the mismatch
    // must point to row 17 and to this quantity.
    EXPECT_EQ(damaged.row, 17u);
    EXPECT_EQ(damaged.quantity, "Eth");
    EXPECT_GT(damaged.worst, 1e-6);
}

}  // namespace
}  // namespace emass::fit

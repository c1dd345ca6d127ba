// The fixed-format writer against records written by gfortran 12: every
// expected string below is the exact output of a Fortran WRITE with the same
// layout and values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/fortran_format.hpp"

namespace {

using emass::io::FormatValue;
using emass::io::formatRecord;
using emass::io::freeFormRecord;
using FV = FormatValue;

// Three letters need a width of at least 3, so F8.3 right-justifies NaN while F2.1 fills with
// asterisks.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The spelling depends on the width: F8.3 has room for Infinity, but -Infinity needs nine
// characters and shortens to -Inf there, while E12.4 writes it in full.
const double kInf = std::numeric_limits<double>::infinity();

// One layout with its values and the exact text they must give, line ends included.
struct Case {
    const char* layout;
    // Taken left to right by the fields of the layout. The kind held by each value matters, which
    // is why integers carry the LL suffix and text is wrapped in std::string.
    std::vector<FormatValue> values;
    const char* expected;
};

// Exact binary ties round to even: 0.125 gives 0.12, 0.375 gives 0.38 and 1234.5 in E12.4 gives
// 0.1234E+04. A value that rounds up may outgrow its field: 999.995 becomes 1000.00, seven
// characters, so F6.2 prints asterisks.
TEST(FortranFormat, MatchesGfortranOutput) {
    // A tight field first gives up the optional zero before the point: 0.5 fits F3.2 as .50, but
    // -0.5 needs four characters and overflows. The minus sign stays even when the digits round to
    // zero. In E fields a three-digit exponent drops the letter E, as 1.0e99 is 0.1000+100, and a
    // mantissa that rounds up to one moves the exponent, as 9.99996 gives 0.1000E+02.
    const std::vector<Case> cases = {
    {"F5.2", {FV(-0.001)}, "-0.00\n"},
    {"F5.2", {FV(0.125)}, " 0.12\n"},
    {"F5.2", {FV(0.375)}, " 0.38\n"},
    {"F3.0", {FV(2.5)}, " 2.\n"},
    {"F3.0", {FV(3.5)}, " 4.\n"},
    {"F6.0", {FV(208.0)}, "  208.\n"},
    {"F6.0", {FV(0.3)}, "    0.\n"},
    {"F6.0", {FV(-0.3)}, "   -0.\n"},
    {"F6.0", {FV(0.0)}, "    0.\n"},
    {"F6.0", {FV(-0.0)}, "   -0.\n"},
    {"F8.3", {FV(-0.0004)}, "  -0.000\n"},
    {"F8.3", {FV(-0.0005)}, "  -0.001\n"},
    {"F8.3", {FV(0.0005)}, "   0.001\n"},
    {"F4.2", {FV(0.5)}, "0.50\n"},
    {"F3.2", {FV(0.5)}, ".50\n"},
    {"F4.2", {FV(-0.5)}, "-.50\n"},
    {"F3.2", {FV(-0.5)}, "***\n"},
    {"F3.1", {FV(-0.04)}, "-.0\n"},
    {"F2.1", {FV(-0.04)}, "**\n"},
    {"F2.1", {FV(0.04)}, ".0\n"},
    {"F2.0", {FV(0.4)}, "0.\n"},
    {"F1.0", {FV(0.4)}, "*\n"},
    {"F2.0", {FV(-0.4)}, "**\n"},
    {"F2.0", {FV(0.6)}, "1.\n"},
    {"F5.2", {FV(999.99)}, "*****\n"},
    {"F6.2", {FV(999.995)}, "******\n"},
    {"F12.4", {FV(1.0e7)}, "************\n"},
    {"F10.3", {FV(1.0e300)}, "**********\n"},
    {"F12.4", {FV(-1636.43125)}, "  -1636.4313\n"},
    {"F20.15", {FV(0.1)}, "   0.100000000000000\n"},
    {"F8.3", {FV(kNaN)}, "     NaN\n"},
    {"F8.3", {FV(kInf)}, "Infinity\n"},
    {"F8.3", {FV(-kInf)}, "    -Inf\n"},
    {"F5.3", {FV(kInf)}, "  Inf\n"},
    {"F4.3", {FV(-kInf)}, "-Inf\n"},
    {"F2.1", {FV(kNaN)}, "**\n"},
    {"E12.4", {FV(1234.5)}, "  0.1234E+04\n"},
    {"E12.4", {FV(-1234.5)}, " -0.1234E+04\n"},
    {"E12.4", {FV(0.0)}, "  0.0000E+00\n"},
    {"E12.4", {FV(-0.0)}, " -0.0000E+00\n"},
    {"E10.4", {FV(1234.5)}, "0.1234E+04\n"},
    {"E10.4", {FV(-1234.5)}, "-.1234E+04\n"},
    {"E9.4", {FV(1234.5)}, ".1234E+04\n"},
    {"E9.4", {FV(-1234.5)}, "*********\n"},
    {"E12.4", {FV(1.0e99)}, "  0.1000+100\n"},
    {"E12.4", {FV(1.0e100)}, "  0.1000+101\n"},
    {"E12.4", {FV(1.0e-100)}, "  0.1000E-99\n"},
    {"E12.4", {FV(9.99996)}, "  0.1000E+02\n"},
    {"E12.4", {FV(0.000123456)}, "  0.1235E-03\n"},
    {"E15.6", {FV(2.5e-310)}, "   0.250000-309\n"},
    {"E12.4", {FV(-kInf)}, "   -Infinity\n"},
    {"I3", {FV(1234LL)}, "***\n"},
    {"I5", {FV(-12LL)}, "  -12\n"},
    {"I2", {FV(-12LL)}, "**\n"},
    {"I6", {FV(0LL)}, "     0\n"},
    {"I1", {FV(-1LL)}, "*\n"},
    {"I4,5X", {FV(7LL)}, "   7\n"},
    {"I4,5X,I2", {FV(7LL), FV(3LL)}, "   7      3\n"},
    {"1X,3I3", {FV(1LL), FV(2LL)}, "   1  2\n"},
    {"1X,I3,' TXT',I3,' END'", {FV(1LL)}, "   1 TXT\n"},
    {"2(I2,F5.1)", {FV(1LL), FV(2.0), FV(3LL), FV(4.0)}, " 1  2.0 3  4.0\n"},
    {"I2,/,I2", {FV(1LL), FV(2LL)}, " 1\n 2\n"},
    {"I2,/", {FV(1LL)}, " 1\n\n"},
    {"(/, /, 1X, 'TEXT', I3)", {FV(5LL)}, "\n\n TEXT  5\n"},
    {"I3", {FV(1LL), FV(2LL), FV(3LL)}, "  1\n  2\n  3\n"},
    {"I2,2(I3,1X)", {FV(1LL), FV(2LL), FV(3LL), FV(4LL), FV(5LL), FV(6LL)}, " 1  2   3\n  4   5\n  6\n"},
    {"2(1X,'[',I2,']')", {FV(1LL), FV(2LL), FV(3LL)}, " [ 1] [ 2]\n [ 3] [\n"},
    {"1X,2(I2,2(I3))", {FV(1LL), FV(2LL), FV(3LL), FV(4LL), FV(5LL), FV(6LL), FV(7LL), FV(8LL)}, "  1  2  3 4  5  6\n 7  8\n"},
    {"1X,'It''s'", {}, " It's\n"},
    {"1X,\"dq\"\"x\",I2", {FV(3LL)}, " dq\"x 3\n"},
    {"I3,\"ab\",3X,\"cd\",I3", {FV(3LL)}, "  3ab   cd\n"},
    {"3(1X,I2)", {FV(1LL)}, "  1\n"},
    {"A5", {FV(std::string("ab"))}, "   ab\n"},
    {"A2", {FV(std::string("abcdef"))}, "ab\n"},
    {"A,I3", {FV(std::string("abc")), FV(5LL)}, "abc  5\n"},
    {"2A4", {FV(std::string("x")), FV(std::string("yzwvq"))}, "   xyzwv\n"},
    {"1X, 2F6.0, 4F8.3, 20F15.4", {FV(208.0), FV(82.0), FV(0.6), FV(0.0), FV(-0.0001), FV(0.0), FV(0.0), FV(-1636.4312)}, "   208.   82.   0.600   0.000  -0.000   0.000         0.0000     -1636.4312\n"},
    {"1X, 6F9.4, 3F9.5", {FV(-15.5840566253), FV(18.2358873547), FV(0.7172977317), FV(29.2875677746), FV(1.4492263274), FV(-5.5108149595), FV(0.0086176512), FV(-0.4729830754), FV(0.7273623876)}, "  -15.5841  18.2359   0.7173  29.2876   1.4492  -5.5108  0.00862 -0.47298  0.72736\n"},
    {"1X, 4F9.4, 2I6", {FV(-47.4783721388), FV(1.3840356614), FV(0.7842029057), FV(26.3162915525), FV(1LL), FV(0LL)}, "  -47.4784   1.3840   0.7842  26.3163     1     0\n"},
    {"1X, 3F12.4, 6F8.3", {FV(100.0), FV(0.0), FV(0.0), FV(0.0), FV(0.0)}, "     100.0000      0.0000      0.0000   0.000   0.000\n"},
    {"1X, 2I6, 10F12.4", {FV(208LL), FV(82LL), FV(0.0), FV(0.0), FV(-12.3456), FV(-1636.43), FV(-1636.4312), FV(-21.7491), FV(-21.7491)}, "    208    82      0.0000      0.0000    -12.3456  -1636.4300  -1636.4312    -21.7491    -21.7491\n"},
    };
    // Values left over at the end of a layout start a new line at its last outer group, repeat
    // count included: I2,2(I3,1X) takes 1, 2, 3 and then goes on with 2(I3,1X), not with I2. When
    // values run out, text is still written up to the next field, but skipped columns with nothing
    // after them leave no trailing blanks.
    for (const Case& c : cases) {
        EXPECT_EQ(formatRecord(c.layout, c.values), c.expected) << "layout " << c.layout;
    }
}

// Blanks split even a single descriptor here, so 2 f 6 . 1 must read as 2F6.1. Blanks inside
// quoted text do count, as the table above shows.
TEST(FortranFormat, LayoutsAreCaseAndBlankInsensitive) {
    EXPECT_EQ(formatRecord("( 1x , 2 f 6 . 1 , i3 )", {FV(1.25), FV(-2.0), FV(7LL)}), "    1.2  -2.0  7\n");
}

// A faulty layout or a value of the wrong kind throws, whereas a value that is merely too wide
// prints asterisks.
TEST(FortranFormat, RejectsBadLayoutsAndMismatchedValues) {
    const std::vector<std::pair<const char*, std::vector<FormatValue>>> bad = {
        {"F6", {FV(1.0)}},             // F without decimals
        {"E12.0", {FV(1.0)}},          // E needs at least one decimal
        {"G12.4", {FV(1.0)}},          // unsupported descriptor
        {"(I3", {FV(1LL)}},            // unbalanced
        {"I3)", {FV(1LL)}},            // unbalanced
        {"'abc", {}},                  // unterminated text
        {"X", {}},                     // X needs a count
        {"I0", {FV(1LL)}},             // zero width
        {"1X,'text'", {FV(1LL)}},      // values but no field to take them
        {"I3", {FV(1.0)}},             // real for an integer field
        {"F6.2", {FV(std::string("x"))}},
        {"A4", {FV(3LL)}},
    };
    for (const auto& [layout, values] : bad) {
        EXPECT_THROW(formatRecord(layout, values), std::invalid_argument) << "layout " << layout;
    }
}

TEST(FreeFormRecord, BlankThenItemsSeparatedByBlanks) {
    EXPECT_EQ(freeFormRecord({FV(std::string("KR*"))}), " KR*\n");
    EXPECT_EQ(freeFormRecord({FV(std::string("A, Z ="))}), " A, Z =\n");
    // Reals appear with just the digits they need, so 0.1 stays 0.1, and a very small one takes an
    // exponent.
    EXPECT_EQ(freeFormRecord({FV(208LL), FV(-82LL), FV(-1636.4312), FV(0.1), FV(1e-20)}),
              " 208 -82 -1636.4312 0.1 1e-20\n");
    EXPECT_EQ(freeFormRecord({FV(std::string("text with trailing blank "))}), " text with trailing blank \n");
    // With no items the leading blank is absent too.
    EXPECT_EQ(freeFormRecord({}), "\n");
}

TEST(FreeFormRecord, RealsRoundTripExactly) {
    // The sum 0.1 + 0.2 differs from 0.3 only in its last bits and needs 17 digits, and 5e-324 is
    // the smallest positive double.
    const double values[] = {-1636.431234567891, 0.1 + 0.2, 931.4943237304688, 5e-324};
    for (double v : values) {
        const std::string r = freeFormRecord({FV(v)});
        // The offset of 1 steps over the leading blank, and strtod stops at the newline. The
        // comparison is exact, so one lost digit that changes the double fails.
        EXPECT_EQ(std::strtod(r.c_str() + 1, nullptr), v) << r;
    }
}

}  // namespace

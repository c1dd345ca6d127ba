// Free-form input: separators, continuation onto further lines, the skipped
// rest of a line, and the read errors that name their source.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "io/free_form.hpp"

namespace {

using emass::ReadError;
using emass::io::FreeFormReader;

TEST(FreeFormReal, AcceptsFortranNumberForms) {
    const std::vector<std::pair<const char*, double>> good = {
        {"208", 208.0},      {"208.", 208.0},    {"2.08e2", 208.0}, {"2.08d2", 208.0}, {"2.08D+2", 208.0},
        {"2080E-1", 208.0},  {"+208.0", 208.0},  {"-0.5", -0.5},    {".5", 0.5},       {"-.5E0", -0.5},
        {"-15.5840566253", -15.5840566253},      {"0", 0.0},        {"1e-300", 1e-300},
    };
    for (const auto& [text, expected] : good) {
        // None of the expected values is -1, so a parse that returned true without storing its
        // result would fail the comparison below.
        double v = -1;
        EXPECT_TRUE(emass::io::parseFreeFormReal(text, v)) << text;
        // The comparison is exact: "2.08d2" and "2080E-1" must both give the very double that the
        // literal 208.0 gives.
        EXPECT_EQ(v, expected) << text;
    }
    // The whole text has to be one decimal number. strtod would take "nan", "inf" and "0x10" and
    // would stop quietly after the 12 of "12abc"; all four are refused here. "1e999" is well
    // formed but beyond the range of a double.
    for (const char* text : {"12abc", "abc", "", ".", "-", "+", "1e", "1e+", "1.2.3", "1d2x", "--1", "nan", "inf",
                             "0x10", "1e999", "2,5"}) {
        double v = 0;
        EXPECT_FALSE(emass::io::parseFreeFormReal(text, v)) << text;
    }
}

// Stricter than the real form: "2." and "1e2" are whole numbers in value but are still refused.
// The last text has 20 digits, more than a 64-bit long long can hold.
TEST(FreeFormInteger, AcceptsSignAndDigitsOnly) {
    long long v = 0;
    EXPECT_TRUE(emass::io::parseFreeFormInteger("-12", v));
    EXPECT_EQ(v, -12);
    EXPECT_TRUE(emass::io::parseFreeFormInteger("+3", v));
    EXPECT_EQ(v, 3);
    for (const char* text : {"2.0", "2.", "1e2", "12abc", "", "+", "+-5", "99999999999999999999"}) {
        EXPECT_FALSE(emass::io::parseFreeFormInteger(text, v)) << text;
    }
}

TEST(FreeFormReader, ReadsAcrossLinesAndSkipsTheRestOfTheLastLine) {
    std::istringstream in("1 2,3\r\n\n  4 , 5 6 7 rest is ignored\r\n8\n-9 10\n");
    FreeFormReader r(in, "test.dat");
    EXPECT_EQ(r.readReals(5), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.lineNumber(), 3);
    EXPECT_EQ(r.readInteger(), 8);  // 6, 7 and the rest of line 3 were skipped
    // One letter per value, r for a real and i for an integer; integers come back as doubles in
    // the same list.
    EXPECT_EQ(r.readList("ri"), (std::vector<double>{-9, 10}));
    r.rewind();
    EXPECT_EQ(r.readReal(), 1.0);
    EXPECT_EQ(r.lineNumber(), 1);
}

TEST(FreeFormReader, ErrorsNameTheSourceLineAndText) {
    struct Case {
        const char* input;
        const char* kinds;  // one read of these kinds
        const char* message;
    };
    const std::vector<Case> cases = {
        {"1 12abc 3\n", "rrr", "INPUT.KR: line 1: \"12abc\" is not a number"},
        {"1\n2\n", "rrr", "INPUT.KR: line 3: the input ends after 2 of the 3 values of a read"},
        {"", "r", "INPUT.KR: line 1: the input ends after 0 of the 1 values of a read"},
        {"1 2 3 4 5\n1.0\n", "rrrrri", "INPUT.KR: line 2: \"1.0\" is not an integer"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        FreeFormReader r(in, "INPUT.KR");
        try {
            r.readList(c.kinds);
            // Reached only when the read did not throw; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << c.input;
        } catch (const ReadError& e) {
            EXPECT_EQ(e.source(), "INPUT.KR");
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    std::istringstream empty("\n\n");
    FreeFormReader console(empty, "console");
    try {
        console.readInteger();
        ADD_FAILURE() << "no error at the end of the console input";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), "console: line 3: the input ends before the integer of a read");
    }
    std::istringstream word("yes\n");
    FreeFormReader console2(word, "console");
    EXPECT_THROW(console2.readInteger(), ReadError);
}

// A comma with no value before it on its line is an empty value: refused,
// never filled from further on. Blanks around a comma belong to it, and a
// comma that ends a line only ends it.
TEST(FreeFormReader, AnEmptyValueBeforeACommaIsRefused) {
    struct Case {
        const char* input;
        const char* kinds;
        std::vector<double> values;  // when read
        const char* message;         // when refused
    };
    const std::vector<Case> cases = {
        {",8\n9\n", "rr", {}, "console: line 1: an empty value (nothing before a comma) where value 1 of the 2 of "
                              "the read is expected"},
        {"8,,9\n", "rr", {}, "console: line 1: an empty value (nothing before a comma) where value 2 of the 2"},
        {" , 8 9\n", "rr", {}, "where value 1 of the 2"},
        {"1 2\n,3\n", "rrr", {}, "console: line 2: an empty value (nothing before a comma) where value 3 of the 3"},
        {",3\n", "i", {}, "console: line 1: an empty value (nothing before a comma) where value 1 of the 1"},
        {"8 , 9\n", "rr", {8, 9}, ""},
        {"8,\n9\n", "rr", {8, 9}, ""},
        {"8, 9,,\n", "rr", {8, 9}, ""},  // after the last value: the rest of the line
        {"\t8\t,\t9\n", "ri", {8, 9}, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        FreeFormReader r(in, "console");
        try {
            // A lone "i" goes through readInteger, so the refusal is checked on that entry as well
            // as on readList; the cast lets both results be compared as lists.
            const std::vector<double> got =
                std::string(c.kinds) == "i" ? std::vector<double>{double(r.readInteger())} : r.readList(c.kinds);
            EXPECT_EQ(got, c.values) << c.input;
            // Getting here means nothing was thrown, so a case that carries a message fails on
            // this line.
            EXPECT_STREQ(c.message, "") << c.input;
        } catch (const ReadError& e) {
            // The message is matched as a part of the text, so a case may give only its tail. An
            // empty message is found in any text, so this check cannot catch a wrongly refused
            // good case; the next one does, because such a case has values.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.input << ": " << e.what();
            EXPECT_TRUE(c.values.empty()) << c.input << ": " << e.what();
        }
    }
}

}  // namespace

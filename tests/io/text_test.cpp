// The text module of the program's files: digests, full-precision numbers,
// JSON strings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "io/text.hpp"

namespace emass::io::text {
namespace {

TEST(Text, Sha256OfTextAndOfFileAgreeWithTheStandardVectors) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "emass-text-digest.txt";
    std::string big(200000, 'x');  // several chunks
    // The unnamed stream is closed at the end of this statement, so all 200000 bytes are written
    // before the file is digested. Binary mode keeps them unchanged.
    std::ofstream(file, std::ios::binary) << big;
    EXPECT_EQ(sha256HexOfFile(file, "the file"), sha256Hex(big));
    std::filesystem::remove(file);
    // The file was removed just above, so this is the path of a file that cannot be opened.
    EXPECT_THROW(sha256HexOfFile(file, "the file"), ReadError);
}

TEST(Text, FullPrecisionNumbersReadBackExactly) {
    // 0.1 and 1/3 have no finite binary form, so too few digits would read back as a neighbouring
    // double. The last two are the smallest and largest positive doubles, where range handling is
    // most easily wrong.
    for (const double v : {0.1, -15.5840566253, 1.0 / 3.0, 6.02214076e23, std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max()}) {
        const std::optional<double> back = number(full(v));
        // ASSERT stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(back.has_value()) << full(v);
        EXPECT_EQ(*back, v) << full(v);
    }
    EXPECT_FALSE(number("nan").has_value());
    EXPECT_FALSE(number("1.5x").has_value());
}

TEST(Text, JsonStringsEscapeQuotesBackslashesAndControls) {
    EXPECT_EQ(jsonString("plain"), "\"plain\"");
    EXPECT_EQ(jsonString("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
    EXPECT_EQ(jsonString(std::string("tab\tnl\n\x01", 9)), "\"tab\\u0009nl\\u000a\\u0001\\u0000\"");
}

// The layout of the JSON outputs: listed containers one element a line, two
// blanks further in than the line they opened on; inline ones on the line;
// empty ones "[]"; names and strings escaped; the document ends its line.
TEST(Text, JsonWriterLaysOutListedAndInlineContainers) {
    using Layout = JsonWriter::Layout;
    JsonWriter j;
    j.beginObject(Layout::Listed);
    j.key("notes").beginArray(Layout::Listed);
    j.string("a \"quoted\" note");
    j.string("second");
    j.end();
    j.key("empty").beginArray(Layout::Listed);
    j.end();
    j.key("columns").beginArray(Layout::Inline);
    j.string("A");
    j.string("Z");
    j.end();
    j.key("sections").beginArray(Layout::Listed);
    // An inline object that holds a listed array: the object opens on a line indented by 4, so the
    // elements of "regions" stand at 6 and the closing bracket returns to 4.
    j.beginObject(Layout::Inline);
    j.key("name").string("all");
    j.key("regions").beginArray(Layout::Listed);
    j.beginObject(Layout::Inline);
    // value() writes its text unquoted, so 3 and null come out as a JSON number and a null.
    j.key("count").value("3");
    j.key("rms").value("null");
    // Each end() closes the innermost open container: here the region object, then "regions", the
    // section object and "sections".
    j.end();
    j.end();
    j.end();
    j.end();
    j.key("n").value("7");
    j.end();
    EXPECT_EQ(j.text(),
              "{\n"
              "  \"notes\": [\n"
              "    \"a \\\"quoted\\\" note\",\n"
              "    \"second\"\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"columns\": [\"A\", \"Z\"],\n"
              "  \"sections\": [\n"
              "    {\"name\": \"all\", \"regions\": [\n"
              "      {\"count\": 3, \"rms\": null}\n"
              "    ]}\n"
              "  ],\n"
              "  \"n\": 7\n"
              "}\n");
}

}  // namespace
}  // namespace emass::io::text

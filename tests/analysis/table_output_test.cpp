// Text columns of an output table (the labels of emass derive --levels) in
// the three forms: strings in JSON, quoted in CSV when they hold a comma or
// a quote, missing written as a missing number.
#include <gtest/gtest.h>

#include <sstream>

#include "analysis/table_output.hpp"

namespace emass::analysis {
namespace {

TEST(TableOutput, TextColumnsInEveryForm) {
    OutputTable t;
    t.columns = {"A", "label"};
    t.decimals = {0, kTextColumn};
    t.rows = {{165.0, std::nullopt}, {301.0, std::nullopt}, {166.0, std::nullopt}};
    t.text = {{std::nullopt, std::string("7/2[523]")},
              {std::nullopt, std::string("1/2[11,0,1]")},
              {std::nullopt, std::nullopt}};
    const auto written = [&](OutputFormat f) {
        std::ostringstream out;
        writeTable(out, t, f);
        return out.str();
    };
    EXPECT_EQ(written(OutputFormat::csv), "A,label\n165,7/2[523]\n301,\"1/2[11,0,1]\"\n166,\n");
    EXPECT_EQ(written(OutputFormat::text), "  A        label\n165     7/2[523]\n301  1/2[11,0,1]\n166            -\n");
    const std::string json = written(OutputFormat::json);
    EXPECT_NE(json.find("{\"A\": 165, \"label\": \"7/2[523]\"}"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"A\": 166, \"label\": null}"), std::string::npos) << json;
}

}  // namespace
}  // namespace emass::analysis

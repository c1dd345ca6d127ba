// The widths the record writers state (used to check and resume existing
// files) are those of the records they write, for every NDIM.
#include <gtest/gtest.h>

#include <string>

#include "io/fortran_format.hpp"
#include "program/result_records.hpp"
#include "program/surface_scan.hpp"

namespace {

using emass::RowValue;

TEST(ResultRecords, RowWidthsAndColumnsAreThoseOfTheRow) {
    const emass::ShapeVector shape{0.25, -0.125, 0.0625, -0.03125};
    // The five values differ, so an offset pointing at a neighbouring column cannot match by
    // chance. They are passed to resultRow by position, so their order here must stay that of its
    // arguments.
    const struct {
        RowValue value;
        double x;
    } values[] = {{RowValue::Esh, -1.5}, {RowValue::Eexp, -1636.4380}, {RowValue::Eth, -1635.9187},
                  {RowValue::Mexp, -21.7485}, {RowValue::Mth, -21.2292}};
    for (int NDIM = 1; NDIM <= 4; ++NDIM) {
        const std::string row = emass::resultRow(NDIM, 208, 82, shape, values[0].x, values[1].x, values[2].x,
                                                 values[3].x, values[4].x)
                                    .text;
        // The stated length leaves out the line end, hence the one character more. ASSERT ends the
        // test on a wrong width, before the substr calls below could start past the end of a short
        // row and throw.
        ASSERT_EQ(row.size(), emass::resultRowLength(NDIM) + 1) << "NDIM " << NDIM;
        EXPECT_EQ(row.back(), '\n');
        EXPECT_EQ(row.substr(0, emass::kRowKeyWidth), "    208    82") << "NDIM " << NDIM;
        for (const auto& v : values) {
            const std::string field = emass::io::formatRecord("F12.4", {v.x}).substr(0, emass::kRowFieldWidth);
            EXPECT_EQ(row.substr(emass::resultRowColumn(NDIM, v.value), emass::kRowFieldWidth), field)
                << "NDIM " << NDIM << " value " << static_cast<int>(v.value);
        }
    }
}

TEST(ResultRecords, SurfaceRowWidth) {
    // The two ends of the grid have both coordinates negative and both positive, so the width is
    // checked with and without minus signs.
    for (const emass::SurfaceGridPoint& p : {emass::surfaceGrid().front(), emass::surfaceGrid().back()}) {
        const std::string row = emass::surfaceRow(p, {-1234.567891, -12.5}).text;
        EXPECT_EQ(row.size(), emass::kSurfaceRowLength + 1);
        EXPECT_EQ(row.back(), '\n');
    }
}

}  // namespace

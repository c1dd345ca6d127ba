#pragma once
// The records of EMASS.DAT and the console summary of a nucleus: the one
// description of their columns (names, widths, decimals, and the shape
// columns NDIM selects), from which the records are written, their captions
// checked, and the files read back (analysis/emass_file, runtime/resume).
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_parameters.hpp"
#include "core/shape_vector.hpp"
#include "io/fortran_format.hpp"

namespace emass {

using io::truncatedForPrinting;

// A record as text, with the fields its writer had to fill with asterisks
// (a value too large for its field), in the order they stand.
struct Record {
    std::string text;
    std::vector<io::FieldFormat> overflowed;
};

// Whether the words of a caption (between commas, blanks and tabs) are
// `names`, in order: the captions keep the spacing the files have always
// had, and the build checks with this that they name the columns.
constexpr bool captionNames(std::string_view caption, std::span<const std::string_view> names) {
    std::size_t k = 0;
    std::size_t i = 0;
    const auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    while (i < caption.size()) {
        while (i < caption.size() && separator(caption[i])) ++i;
        std::size_t j = i;
        while (j < caption.size() && !separator(caption[j])) ++j;
        if (j > i) {
            if (k >= names.size() || caption.substr(i, j - i) != names[k]) return false;
            ++k;
        }
        i = j;
    }
    return k == names.size();
}

// A column of a row of EMASS.DAT. A shape column stands in the rows of a run
// whose NDIM is at least `fromNDIM`; its `betaSlot` is its place among the
// four shape columns (0 beta2, 1 beta3, 2 beta4, 3 beta6), -1 for the others.
struct RowColumn {
    io::FieldFormat format;
    int fromNDIM;
    int betaSlot;
};

// The columns of a row, in order, after one blank: A and Z (I6), the shape
// coefficients the run varies, then the five values (F12.4). The row of a
// run holds the columns of its NDIM; the i-th shape column holds the i-th
// varied coefficient.
inline constexpr int kRowLeadingBlanks = 1;
inline constexpr std::array<RowColumn, 11> kResultRowColumns = {{
    {{"A", 6, -1}, 1, -1},
    {{"Z", 6, -1}, 1, -1},
    {{"Beta2", 12, 4}, 1, 0},
    {{"Beta3", 12, 4}, 4, 1},
    {{"Beta4", 12, 4}, 2, 2},
    {{"Beta6", 12, 4}, 3, 3},
    {{"Esh", 12, 4}, 1, -1},
    {{"Eexp", 12, 4}, 1, -1},
    {{"Eth", 12, 4}, 1, -1},
    {{"Mexp", 12, 4}, 1, -1},
    {{"Mth", 12, 4}, 1, -1},
}};
inline constexpr int kShapeColumnCount = 4;
// The characters of A and Z with the blank before them, and the width of
// every other column.
inline constexpr std::size_t kRowKeyWidth = kRowLeadingBlanks + 6 + 6;
inline constexpr std::size_t kRowFieldWidth = 12;

// Whether a column stands in the rows of NDIM.
constexpr bool inRowOf(const RowColumn& c, int NDIM) { return c.betaSlot < 0 || NDIM >= c.fromNDIM; }

// The columns of a row of NDIM (1 to 4), in order.
std::vector<RowColumn> resultRowColumns(int NDIM);

// One rule for the line ends of EMASS.DAT, which --resume and every reader
// of it keep: a line feed alone. The message for the first line of `text`
// that ends with a carriage return (a table converted to CR LF line ends),
// naming its line; empty when there is none.
std::string carriageReturnProblem(std::string_view text);
// Their names, as the column header of the file writes them.
std::vector<std::string> rowColumnNames(int NDIM);
// Where the i-th varied coefficient of a run of NDIM (0-based) stands among
// the four shape columns (RowColumn::betaSlot).
int betaSlot(int NDIM, int i);

// The five values of a row after its shape columns.
enum class RowValue { Esh, Eexp, Eth, Mexp, Mth };
// The characters of a row without its line end.
std::size_t resultRowLength(int NDIM);
// The first column (0-based) of a value of a row.
std::size_t resultRowColumn(int NDIM, RowValue value);

// The set label, the rule and the two parameter lines (written once the set
// is fixed).
Record parameterHeader(std::string_view setLabel, const ModelParameters& p);

// The empty record, the column header line of NDIM, the empty record and the
// rule (written after the proton-number range is read). For an NDIM outside
// 1 to 4 the column header line is left out.
std::string columnHeader(int NDIM);

// One row: A, Z, bestShape(1..NDIM), bestEsh, Eexp, Eth, Mexp, Mth.
Record resultRow(int NDIM, double A, double Z, const ShapeVector& bestShape, double bestEsh, double Eexp, double Eth,
                 double Mexp, double Mth);

// The console summary of a nucleus: rule, caption and the values line
// (Eth, Eexp, ESH, then the NDIM shape coefficients in F8.3).
Record nucleusSummary(int NDIM, double bestEnergy, double Eexp, double bestEsh, const ShapeVector& bestShape);

}  // namespace emass

#pragma once
// A table of named columns written as aligned text, CSV or JSON, with its
// notes (units, formulas, sources): `#` lines above the names in text, `#`
// lines right below the line of names in CSV (so that numpy.genfromtxt with
// names=True and pandas.read_csv with comment="#" read it as it stands), a
// "notes" list in JSON. A missing value is empty in CSV, null in JSON and
// "-" in text.
#include "io/text.hpp"
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace emass::analysis {

enum class OutputFormat { text, csv, json };

// The decimals of a column of text (a label): its cells are in
// OutputTable::text.
inline constexpr int kTextColumn = -1;

struct OutputTable {
    std::vector<std::string> notes;
    std::vector<std::string> columns;
    std::vector<int> decimals;  // per column; 0: a whole number; kTextColumn: text
    std::vector<std::vector<std::optional<double>>> rows;
    // Empty when no column is text; otherwise one entry per row, each as long
    // as the row, holding the cells of the text columns (the numbers of
    // `rows` are not read there). A missing text is written as a missing number.
    std::vector<std::vector<std::optional<std::string>>> text;
};

void writeTable(std::ostream& out, const OutputTable& table, OutputFormat format);

// A JSON string literal of `s`.
using io::text::jsonString;
// A number with `decimals` decimals, or "null"/"" (CSV)/"-" (text) when missing.
std::string formatNumber(const std::optional<double>& v, int decimals, OutputFormat format);
// The cell of row r, column c as the format writes it: a number, or a text
// (a JSON string; in CSV quoted when it holds a comma or a quote).
std::string formatCell(const OutputTable& table, std::size_t r, std::size_t c, OutputFormat format);

}  // namespace emass::analysis

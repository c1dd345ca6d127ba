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

struct OutputTable {
    std::vector<std::string> notes;
    std::vector<std::string> columns;
    std::vector<int> decimals;  // per column; 0: a whole number
    std::vector<std::vector<std::optional<double>>> rows;
};

void writeTable(std::ostream& out, const OutputTable& table, OutputFormat format);

// A JSON string literal of `s`.
using io::text::jsonString;
// A number with `decimals` decimals, or "null"/"" (CSV)/"-" (text) when missing.
std::string formatNumber(const std::optional<double>& v, int decimals, OutputFormat format);

}  // namespace emass::analysis

#pragma once
// Fixed-format and free-form text records, written the way a Fortran
// formatted WRITE writes them.
//
// A layout is the text of a format list without the enclosing parentheses
// or with them, e.g. "1X, 2F6.0, 4F8.3, 20F15.4" or "(/, /, 1X, 'TEXT', I3)".
// Supported edit descriptors: nX, Iw, Fw.d, Ew.d, Aw (and A), quoted text
// ('...' or "..."), repeat counts on descriptors and on parenthesised groups
// r(...), and '/' (ends a record). A value that does not fit its field fills
// the field with asterisks. The output stops after the last value: the
// record ends at the first data descriptor for which no value is left (text
// and spacing descriptors before it are still written).
//
// Every record written ends with '\n'.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace emass::io {

using FormatValue = std::variant<long long, double, std::string>;

// Integers convert to FormatValue as long long; pass floats as double.
std::string formatRecord(std::string_view layout, const std::vector<FormatValue>& values);

// Truncation toward zero to an integer for printing; values beyond the
// integer range are held at its ends (they print as asterisks anyway).
long long truncatedForPrinting(double x);

// A field of a fixed-column record: its name (for messages about it), its
// width and its decimals (Fw.d; a negative `decimals` makes it Iw, and a real
// value is then truncated toward zero to an integer first).
struct FieldFormat {
    std::string_view name;
    int width;
    int decimals;
};

// A record of fixed fields and the fields whose value did not fit (filled
// with asterisks), by their position among the fields.
struct FieldRecord {
    std::string text;
    std::vector<std::size_t> overflowed;
};

// One record: `blanks` blanks, then values[i] in fields[i] as formatRecord
// writes it (the same characters as the layout "nX, ..." of these fields),
// ended by '\n'. Throws std::invalid_argument when the counts differ or a
// text value is given.
FieldRecord formatFields(int blanks, std::span<const FieldFormat> fields, const std::vector<FormatValue>& values);

// A free-form (list-directed style) record: a blank, then the items
// separated by blanks; texts as they stand, numbers in a general form.
std::string freeFormRecord(const std::vector<FormatValue>& values);

}  // namespace emass::io

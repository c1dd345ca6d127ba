#pragma once
// Free-form (list-directed) input: values separated by blanks, commas or line
// ends. One read takes the next n values, continuing onto further lines until
// all are found; the rest of the line of the last value is skipped, so the
// next read starts on a new line. A value that is not a number, or an input
// that ends before all values are found, throws ReadError naming the source.
//
// Numbers: an optional sign, digits with an optional decimal point (".5",
// "208", "208."), and an optional exponent introduced by E or D ("2.08e2",
// "2.08D2"). Integers are an optional sign and digits only. Lines may end in
// CR LF. Several blanks in a row count as one, and so do the blanks around a
// comma; but a comma with no value before it on its line (",8", "8,,9") is
// an empty value, which is a read error rather than a value taken from
// further on.
//
// A line may hold at most maxLineLength characters: a longer one (a file
// that is not text, or a device that never ends a line) is a read error,
// and so is a stream that fails while it is read (a directory opened as a
// file). Error messages show a token by its first 40 characters, with
// control characters written as \xNN.
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace emass::io {

// The longest line a read accepts, without its line end.
inline constexpr std::size_t maxLineLength = 1048576;

class FreeFormReader {
public:
    // source: the name used in error messages ("console" or a file name).
    FreeFormReader(std::istream& in, std::string source);

    // One read of n real values.
    std::vector<double> readReals(int n);
    // One read of one real value.
    double readReal();
    // One read of one integer value.
    long long readInteger();
    // One read of a mixed list: kinds[i] is 'r' (real) or 'i' (integer);
    // integers are returned as doubles holding whole numbers.
    std::vector<double> readList(std::string_view kinds);

    // Start again at the beginning of the stream (for rewindable streams).
    void rewind();

    const std::string& source() const { return source_; }
    // The number of the line the latest read ended on (1 = the first line).
    long long lineNumber() const { return lineNumber_; }

private:
    void readInto(std::string_view kinds, std::vector<double>& out);
    // The next line into line_; false at the end of the input.
    bool nextLine();
    // Appends the value of one token of the given kind, or throws.
    void convert(std::string_view token, char kind, std::vector<double>& out) const;
    std::string where(long long line) const;
    [[noreturn]] void throwEmptyValue(std::size_t value, std::size_t values) const;

    std::istream& in_;
    std::string source_;
    std::string line_;
    long long lineNumber_ = 0;
};

// The value of a free-form real, or false when `token` is not a number.
bool parseFreeFormReal(std::string_view token, double& value);
// The value of a free-form integer, or false when `token` is not one.
bool parseFreeFormInteger(std::string_view token, long long& value);
// Why `token` is not a free-form real, as the reader's messages say it (the
// token quoted, then "is not a number" or "is out of the range of a number").
std::string freeFormRealError(std::string_view token);

}  // namespace emass::io

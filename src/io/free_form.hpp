#pragma once
// Free-form (list-directed) input: values separated by blanks, commas or line
// ends. One read takes the next n values, continuing onto further lines until
// all are found; the rest of the line of the last value is skipped, so the
// next read starts on a new line. A value that is not a number, or an input
// that ends before all values are found, throws ReadError naming the source.
#include <istream>
#include <string>
#include <vector>

namespace emass::io {

class FreeFormReader {
public:
    // source: the name used in error messages ("console" or a file name).
    FreeFormReader(std::istream& in, std::string source);

    // One read of n real values.
    std::vector<double> readReals(int n);
    // One read of one integer value.
    long long readInteger();
    // One read of a mixed list: kinds[i] is 'r' (real) or 'i' (integer);
    // integers are returned as doubles holding whole numbers.
    std::vector<double> readList(const std::string& kinds);

    // Start again at the beginning of the stream (for rewindable files).
    void rewind();

    const std::string& source() const { return source_; }

private:
    std::istream& in_;
    std::string source_;
    long long lineNumber_ = 0;
};

}  // namespace emass::io

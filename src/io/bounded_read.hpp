#pragma once
// Reading a whole file with a bound, so that a device (/dev/zero) or a huge
// file is refused rather than read into memory without end.
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace emass::io {

// The bytes of `in` up to its end, or `limit` + 1 of them when there are
// more (the caller refuses a text longer than `limit`); `in.bad()` tells a
// failed read.
inline std::string readAtMost(std::istream& in, std::size_t limit) {
    std::string text;
    std::vector<char> chunk(65536);
    while (text.size() <= limit) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    if (text.size() > limit + 1) text.resize(limit + 1);
    return text;
}

}  // namespace emass::io

#pragma once
// A stream that takes every character and keeps none: where the console
// lines go that a run leaves out.
#include <ostream>
#include <streambuf>

namespace emass {

class DiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// One per thread: a stream's formatting state is written by every output.
class DiscardStream : private DiscardBuffer, public std::ostream {
public:
    DiscardStream() : std::ostream(static_cast<DiscardBuffer*>(this)) {}
};

}  // namespace emass

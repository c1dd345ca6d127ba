#include "io/message_text.hpp"

namespace emass::io {

std::string quotedForMessage(std::string_view s, std::size_t shown) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string q = "\"";
    for (const char c : s.substr(0, shown)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            q += "\\x";
            q += kHex[u >> 4];
            q += kHex[u & 0xf];
        } else {
            q += c;
        }
    }
    if (s.size() > shown) q += "...";
    q += '"';
    return q;
}

}  // namespace emass::io

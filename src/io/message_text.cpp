/*
 * Copies text into messages and names, replacing control characters by hex escapes through one
 * shared helper.
 */
#include "io/message_text.hpp"

namespace emass::io {
namespace {

// `s` with its control characters (and, for names, backslashes) as \xNN.
std::string escaped(std::string_view s, bool backslash) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string q;
    for (const char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters; the cast lets UTF-8 text through.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || (backslash && c == '\\')) {
            q += "\\x";
            q += kHex[u >> 4];
            q += kHex[u & 0xf];
        } else {
            q += c;
        }
    }
    return q;
}

}  // namespace

std::string quotedForMessage(std::string_view s, std::size_t shown) {
    std::string q = "\"";
    // Cut before escaping, so the limit counts original characters.
    q += escaped(s.substr(0, shown), false);
    q += s.size() > shown ? "...\"" : "\"";
    return q;
}

std::string escapedName(std::string_view name) { return escaped(name, true); }

std::string controlsEscaped(std::string_view text) { return escaped(text, false); }

}  // namespace emass::io

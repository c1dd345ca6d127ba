#pragma once
// Text from a file or an answer, quoted for a message: at most `shown`
// characters (then "..."), control characters (a NUL byte, a carriage
// return) written as \xNN, so that a message stays one readable line.
#include <cstddef>
#include <string>
#include <string_view>

namespace emass::io {

inline constexpr std::size_t quotedCharacters = 40;

// "text" with the rules above.
std::string quotedForMessage(std::string_view text, std::size_t shown = quotedCharacters);

}  // namespace emass::io

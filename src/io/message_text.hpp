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

// A file name as messages and the files that record names show it: whole,
// without quotes, its control characters (a line end, a tab) and its
// backslashes written as \xNN, so that it stays on its line and reads back
// unambiguously. A name without them is unchanged.
std::string escapedName(std::string_view name);

// A text for a terminal or a line of a file: its control characters (an
// escape sequence, a line end from a file name) written as \xNN, the rest as
// it is, so that a message or a note stays one line and sets no terminal
// state. A text already escaped is unchanged.
std::string controlsEscaped(std::string_view text);

}  // namespace emass::io

#pragma once
// The pieces of the fit's text files (the details file, the covariance
// file): values with 17 significant digits, so that they read back exactly,
// lines split into words, numbers read whole and finite, and tokens quoted
// safely in messages.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emass::fit::text {

inline std::string full(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The words of a line, separated by blanks and tabs.
inline std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A number written by %.17g (or by hand): finite, and the whole token.
inline std::optional<double> number(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A token in quotes for a message: at most 40 characters, control and
// non-ASCII bytes shown as '?'.
inline std::string shown(std::string_view token) {
    std::string s(token.substr(0, 40));
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    }
    return "\"" + s + (token.size() > 40 ? "...\"" : "\"");
}

}  // namespace emass::fit::text

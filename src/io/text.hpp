#pragma once
// The one text module of the program's files: numbers at full precision
// (%.17g, read back exactly), SHA-256 digests as hex, strings for JSON,
// lines split into words, numbers read whole and finite, tokens quoted
// safely in messages, and whole files read with a bound.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "io/bounded_read.hpp"

namespace emass::io::text {

// The SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);
// The same of a file's bytes, read in chunks; ReadError naming it as `name`
// when it cannot be read.
std::string sha256HexOfFile(const std::filesystem::path& file, const std::string& name);

// A string as a JSON string: quoted, '"' and '\\' escaped, control
// characters as \\u00XX.
std::string jsonString(std::string_view s);

// A JSON document in the layout of the program's JSON outputs. A Listed
// container (the document's object, the arrays of notes, rows, sections)
// puts each element on a line of its own, two blanks further in than the
// line it was opened on, and closes on a line of its own ("[]" or "{}" when
// empty); an Inline one (a row, a region, a list of names) keeps its
// elements on the current line with ", " between them. Values are given as
// their JSON text (numbers formatted by the caller) or as strings, escaped
// here; text() is the document with its line end.
class JsonWriter {
public:
    enum class Layout { Listed, Inline };

    void beginObject(Layout layout) { open('{', layout); }
    void beginArray(Layout layout) { open('[', layout); }
    void end();
    // The name of the next member of the object that is open.
    JsonWriter& key(std::string_view name);
    // A value as JSON text (a number, null, true, false).
    JsonWriter& value(std::string_view json);
    JsonWriter& string(std::string_view s) { return value(jsonString(s)); }
    std::string text() const { return out_ + "\n"; }

private:
    struct Open {
        char close;
        Layout layout;
        std::size_t indent;  // of the line it was opened on
        bool empty = true;
    };
    void open(char bracket, Layout layout);
    void element();

    std::string out_;
    std::vector<Open> open_;
    std::size_t lineIndent_ = 0;
    bool afterKey_ = false;
};


// A number with 17 significant digits (%.17g): it reads back exactly.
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

// One line of a text, its line end (and a carriage return before it) taken
// off; `ended` is false for a last line without a line end (a file cut while
// it was written).
struct Line {
    std::string_view text;
    long long number = 0;  // from 1
    bool ended = true;
};

inline std::vector<Line> lines(std::string_view text) {
    std::vector<Line> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back({line, static_cast<long long>(out.size()) + 1, ended});
        pos = end + 1;
    }
    return out;
}

// The largest details or covariance file read: a chart of some 9000 nuclei
// is about 2 MiB of details.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{256} << 20;

// The whole of a file, at most kMaxTextFileBytes (a device or a huge file
// is refused, never read into memory without end); ReadError naming it
// and `what` ("the details file") when it cannot be opened or read.
inline std::string wholeFile(const std::string& path, const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReadError(path, what + " cannot be opened");
    const std::string text = io::readAtMost(in, kMaxTextFileBytes);
    if (in.bad()) throw ReadError(path, what + " cannot be read");
    if (text.size() > kMaxTextFileBytes) {
        throw ReadError(path, "is larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MiB, the limit of " +
                                  what);
    }
    return text;
}

}  // namespace emass::io::text

#include "io/free_form.hpp"

#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>

#include "io/errors.hpp"

namespace emass::io {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

std::string quoted(std::string_view s) {
    constexpr std::size_t kShown = 40;
    std::string q = "\"";
    q.append(s.substr(0, kShown));
    if (s.size() > kShown) q += "...";
    q += '"';
    return q;
}

}  // namespace

bool parseFreeFormReal(std::string_view t, double& value) {
    // Check the form first: [sign] (digits [. [digits]] | . digits) [(E|D) [sign] digits]
    std::size_t i = 0;
    const std::size_t n = t.size();
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < n && isDigit(t[i])) ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    const std::size_t mantissaEnd = i;
    std::size_t exponentStart = n;
    if (i < n && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        ++i;
        exponentStart = i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && isDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != n) return false;

    // The same text with an E exponent and no sign, for the exact conversion.
    char buf[128];
    std::string longText;
    char* p = buf;
    const std::size_t need = n + 2;
    if (need > sizeof buf) {
        longText.resize(need);
        p = longText.data();
    }
    char* q = p;
    for (std::size_t k = mantissaStart; k < mantissaEnd; ++k) *q++ = t[k];
    if (exponentStart < n) {
        *q++ = 'e';
        for (std::size_t k = exponentStart; k < n; ++k) *q++ = t[k];
    }
    double v = 0.0;
    auto res = std::from_chars(p, q, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) return false;  // beyond the range of a double
    if (res.ec != std::errc() || res.ptr != q) return false;
    value = negative ? -v : v;
    return true;
}

bool parseFreeFormInteger(std::string_view t, long long& value) {
    std::size_t i = 0;
    if (!t.empty() && t[0] == '+') i = 1;
    if (i == t.size()) return false;
    long long v = 0;
    auto res = std::from_chars(t.data() + i, t.data() + t.size(), v);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
    if (i == 1 && t.size() > 1 && t[1] == '-') return false;  // "+-5"
    value = v;
    return true;
}

FreeFormReader::FreeFormReader(std::istream& in, std::string source) : in_(in), source_(std::move(source)) {}

void FreeFormReader::readInto(std::string_view kinds, std::vector<double>& out) {
    out.clear();
    out.reserve(kinds.size());
    while (out.size() < kinds.size()) {
        if (!std::getline(in_, line_)) {
            throw ReadError(source_, "line " + std::to_string(lineNumber_ + 1) + ": the input ends after " +
                                         std::to_string(out.size()) + " of the " + std::to_string(kinds.size()) +
                                         " values of a read");
        }
        ++lineNumber_;
        std::string_view line(line_);
        std::size_t i = 0;
        while (out.size() < kinds.size()) {
            while (i < line.size() && isSeparator(line[i])) ++i;
            if (i >= line.size()) break;
            std::size_t j = i;
            while (j < line.size() && !isSeparator(line[j])) ++j;
            std::string_view token = line.substr(i, j - i);
            i = j;
            const char kind = kinds[out.size()];
            if (kind == 'i') {
                long long v = 0;
                if (!parseFreeFormInteger(token, v)) {
                    throw ReadError(source_, "line " + std::to_string(lineNumber_) + ": " + quoted(token) +
                                                 " is not an integer");
                }
                out.push_back(static_cast<double>(v));
            } else {
                double v = 0.0;
                if (!parseFreeFormReal(token, v)) {
                    throw ReadError(source_, "line " + std::to_string(lineNumber_) + ": " + quoted(token) +
                                                 " is not a number");
                }
                out.push_back(v);
            }
        }
        // The rest of the line of the last value is skipped.
    }
}

std::vector<double> FreeFormReader::readReals(int n) {
    std::vector<double> out;
    readInto(std::string(static_cast<std::size_t>(n > 0 ? n : 0), 'r'), out);
    return out;
}

double FreeFormReader::readReal() { return readReals(1)[0]; }

long long FreeFormReader::readInteger() {
    // Read the integer text directly so that values beyond 2^53 stay exact.
    while (true) {
        if (!std::getline(in_, line_)) {
            throw ReadError(source_, "line " + std::to_string(lineNumber_ + 1) +
                                         ": the input ends before the integer of a read");
        }
        ++lineNumber_;
        std::string_view line(line_);
        std::size_t i = 0;
        while (i < line.size() && isSeparator(line[i])) ++i;
        if (i >= line.size()) continue;
        std::size_t j = i;
        while (j < line.size() && !isSeparator(line[j])) ++j;
        std::string_view token = line.substr(i, j - i);
        long long v = 0;
        if (!parseFreeFormInteger(token, v)) {
            throw ReadError(source_, "line " + std::to_string(lineNumber_) + ": " + quoted(token) +
                                         " is not an integer");
        }
        return v;
    }
}

std::vector<double> FreeFormReader::readList(std::string_view kinds) {
    for (char k : kinds) {
        if (k != 'r' && k != 'i') throw std::invalid_argument("readList: kinds are 'r' or 'i'");
    }
    std::vector<double> out;
    readInto(kinds, out);
    return out;
}

void FreeFormReader::rewind() {
    in_.clear();
    in_.seekg(0);
    lineNumber_ = 0;
}

}  // namespace emass::io

/*
 * Reads numbers from a stream line by line and parses single number texts. nextLine fills line_
 * and counts lines; readInto and readInteger cut tokens out of line_, and parseReal or
 * parseInteger turns each into a value or a reason for failure, which becomes a ReadError with the
 * line number. Each read begins by fetching a line, so whatever the previous read left in line_ is
 * dropped.
 */
#include "io/free_form.hpp"

#include <charconv>
#include <exception>
#include <ios>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/errors.hpp"
#include "io/message_text.hpp"

namespace emass::io {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
// The comma is left out on purpose: the readers step over blanks freely but must see each comma to
// detect an empty value.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A token for a message (see io/message_text.hpp).
std::string quoted(std::string_view s) { return quotedForMessage(s); }

// Keeps malformed text apart from a value too large to hold, so that messages can tell which it
// was; the public bool functions fold both into false.
enum class Parsed { number, notANumber, outOfRange };

// The form [sign] (digits [. [digits]] | . digits) [(E|D) [sign] digits].
Parsed parseReal(std::string_view t, double& value) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    bool negative = false;
    // The sign is held back because from_chars accepts no leading plus; it is applied to the
    // converted value at the end.
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const std::size_t mantissaStart = i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." or a lone sign
    // fails.
    std::size_t digits = 0;
    while (i < n && isDigit(t[i])) ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return Parsed::notANumber;
    const std::size_t mantissaEnd = i;
    // The value n stands for "no exponent"; a real exponent starts below n, since at least one
    // digit must follow its letter.
    std::size_t exponentStart = n;
    if (i < n && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        ++i;
        exponentStart = i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && isDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) return Parsed::notANumber;
    }
    if (i != n) return Parsed::notANumber;

    // The same text with an E exponent and no sign, for the exact conversion.
    std::string text;
    // For example "-2.08D+2" becomes "2.08e+2" here, because from_chars knows no D exponent.
    text.reserve(n + 1);
    text.append(t.substr(mantissaStart, mantissaEnd - mantissaStart));
    if (exponentStart < n) {
        text += 'e';
        text.append(t.substr(exponentStart));
    }
    double v = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) return Parsed::outOfRange;  // beyond the range of a double
    if (res.ec != std::errc() || res.ptr != last) return Parsed::notANumber;
    // The caller's value is written only on success; on either failure it keeps what it held.
    value = negative ? -v : v;
    return Parsed::number;
}

// [sign] digits, within the range of a long long.
Parsed parseInteger(std::string_view t, long long& value) {
    std::size_t i = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) i = 1;
    // Refuses an empty token and a lone sign, which also makes reading t[0] below valid.
    if (i == t.size()) return Parsed::notANumber;
    // Without this check "+-5" would pass: the plus is skipped below and from_chars would accept
    // "-5".
    for (std::size_t k = i; k < t.size(); ++k) {
        if (!isDigit(t[k])) return Parsed::notANumber;
    }
    long long v = 0;
    // from_chars takes a minus sign but not a plus sign.
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    auto res = std::from_chars(first, t.data() + t.size(), v);
    if (res.ec == std::errc::result_out_of_range) return Parsed::outOfRange;
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return Parsed::notANumber;
    value = v;
    return Parsed::number;
}

}  // namespace

bool parseFreeFormReal(std::string_view t, double& value) { return parseReal(t, value) == Parsed::number; }

bool parseFreeFormInteger(std::string_view t, long long& value) {
    return parseInteger(t, value) == Parsed::number;
}

std::string freeFormRealError(std::string_view t) {
    double v = 0.0;
    // Parses the token again just to learn which failure it was, so it is meant for a token
    // already refused.
    return quoted(t) + (parseReal(t, v) == Parsed::outOfRange ? " is out of the range of a number" : " is not a number");
}

FreeFormReader::FreeFormReader(std::istream& in, std::string source) : in_(in), source_(std::move(source)) {}

std::string FreeFormReader::where(long long line) const { return "line " + std::to_string(line) + ": "; }

bool FreeFormReader::nextLine() {
    line_.clear();
    std::streambuf* buffer = in_.rdbuf();
    // An eofbit set by an earlier call ends the input here, without asking the buffer again.
    if (buffer == nullptr || !in_.good()) return false;
    // Tells an empty line, which has at least its '\n', from the end of the input.
    bool any = false;
    for (;;) {
        int c = 0;
        try {
            c = buffer->sbumpc();
        } catch (const std::exception& e) {
            // A file buffer reports a failed read (a directory, an I/O error)
            // by throwing.
            in_.setstate(std::ios::badbit);
            throw ReadError(source_, where(lineNumber_ + 1) + "cannot be read (" + e.what() + ")");
        }
        // A last line without '\n' is still returned and counted; the flag set here makes the next
        // call return false.
        if (c == std::char_traits<char>::eof()) {
            in_.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n') break;
        // Tested before the character is stored, so a line of exactly maxLineLength characters
        // passes if its '\n' comes next.
        if (line_.size() == maxLineLength) {
            throw ReadError(source_, where(lineNumber_ + 1) + "the line is longer than " +
                                         std::to_string(maxLineLength) + " characters");
        }
        line_.push_back(static_cast<char>(c));
    }
    if (!any) return false;
    ++lineNumber_;
    return true;
}

void FreeFormReader::convert(std::string_view token, char kind, std::vector<double>& out) const {
    // Each case returns or throws, so an integer token never reaches the real parser; "2.5" is
    // refused for kind 'i'. Integers beyond 2^53 may be rounded by the cast to double.
    if (kind == 'i') {
        long long v = 0;
        switch (parseInteger(token, v)) {
        case Parsed::number: out.push_back(static_cast<double>(v)); return;
        case Parsed::outOfRange:
            throw ReadError(source_, where(lineNumber_) + quoted(token) + " is out of the range of an integer");
        case Parsed::notANumber: throw ReadError(source_, where(lineNumber_) + quoted(token) + " is not an integer");
        }
    }
    double v = 0.0;
    switch (parseReal(token, v)) {
    case Parsed::number: out.push_back(v); return;
    case Parsed::outOfRange:
        throw ReadError(source_, where(lineNumber_) + quoted(token) + " is out of the range of a number");
    case Parsed::notANumber: throw ReadError(source_, where(lineNumber_) + quoted(token) + " is not a number");
    }
}

void FreeFormReader::throwEmptyValue(std::size_t value, std::size_t values) const {
    throw ReadError(source_, where(lineNumber_) + "an empty value (nothing before a comma) where value " +
                                 std::to_string(value) + " of the " + std::to_string(values) +
                                 " of the read is expected");
}

void FreeFormReader::readInto(std::string_view kinds, std::vector<double>& out) {
    out.clear();
    out.reserve(kinds.size());
    // out.size() is both the count of values found and the index of the next kind; with no kinds,
    // no line is read.
    while (out.size() < kinds.size()) {
        if (!nextLine()) {
            throw ReadError(source_, where(lineNumber_ + 1) + "the input ends after " + std::to_string(out.size()) +
                                         " of the " + std::to_string(kinds.size()) + " values of a read");
        }
        std::string_view line(line_);
        std::size_t i = 0;
        // Blanks around a comma belong to it; a comma with no value before
        // it on its line (",8", "8,,9") is an empty value, which is refused.
        bool valueBeforeComma = false;
        // Stops at the last value, so one value read from "8,,9" gives 8 without an error, while
        // two values make the second comma throw. The flag starts anew on each line, so "8,"
        // followed by a line "9" is accepted.
        while (out.size() < kinds.size()) {
            while (i < line.size() && isBlank(line[i])) ++i;
            if (i >= line.size()) break;
            if (line[i] == ',') {
                if (!valueBeforeComma) throwEmptyValue(out.size() + 1, kinds.size());
                valueBeforeComma = false;
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && !isSeparator(line[j])) ++j;
            convert(line.substr(i, j - i), kinds[out.size()], out);
            valueBeforeComma = true;
            i = j;
        }
        // The rest of the line of the last value is skipped.
    }
}

std::vector<double> FreeFormReader::readReals(int n) {
    std::vector<double> out;
    readInto(std::string(static_cast<std::size_t>(n > 0 ? n : 0), 'r'), out);
    return out;
}

// Index 0 is valid because readInto either finds all the values or throws.
double FreeFormReader::readReal() { return readReals(1)[0]; }

long long FreeFormReader::readInteger() {
    // Read the integer text directly so that values beyond 2^53 stay exact.
    while (true) {
        if (!nextLine()) {
            throw ReadError(source_, where(lineNumber_ + 1) + "the input ends before the integer of a read");
        }
        std::string_view line(line_);
        std::size_t i = 0;
        while (i < line.size() && isBlank(line[i])) ++i;
        // Blank lines are passed over but still counted in lineNumber_.
        if (i >= line.size()) continue;
        if (line[i] == ',') throwEmptyValue(1, 1);
        std::size_t j = i;
        while (j < line.size() && !isSeparator(line[j])) ++j;
        const std::string_view token = line.substr(i, j - i);
        long long v = 0;
        switch (parseInteger(token, v)) {
        case Parsed::number: return v;
        case Parsed::outOfRange:
            throw ReadError(source_, where(lineNumber_) + quoted(token) + " is out of the range of an integer");
        case Parsed::notANumber: break;
        }
        throw ReadError(source_, where(lineNumber_) + quoted(token) + " is not an integer");
    }
}

std::vector<double> FreeFormReader::readList(std::string_view kinds) {
    // Checked before any input is consumed, and needed because convert takes every kind other than
    // 'i' as a real.
    for (char k : kinds) {
        if (k != 'r' && k != 'i') throw std::invalid_argument("readList: kinds are 'r' or 'i'");
    }
    std::vector<double> out;
    readInto(kinds, out);
    return out;
}

void FreeFormReader::rewind() {
    // The flags must be cleared before seeking, since seekg does nothing on a failed stream and
    // nextLine refuses one that is not good.
    in_.clear();
    line_.clear();
    in_.seekg(0);
    lineNumber_ = 0;
}

}  // namespace emass::io

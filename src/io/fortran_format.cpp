/*
 * Turns a Fortran-style layout and a list of values into the text of one or more records. For
 * formatRecord the layout is parsed into a flat list of items, an index walks that list and jumps
 * back for repeated groups, and each value goes through the write routine of its descriptor to a
 * RecordWriter. formatFields uses the same write routines with field widths given directly, and
 * freeFormRecord writes values unaligned with neither parser nor writer. The output and the parse
 * state are local to a call. Numbers too wide for their field become asterisks, while a malformed
 * layout or a value of the wrong type throws std::invalid_argument.
 */
#include "io/fortran_format.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace emass::io {
namespace {

// One parsed element of a layout. Data descriptors and spacing carry their
// repeat count; groups are a pair of open/close items that know each other.
struct Item {
    enum Kind : unsigned char { Space, Slash, Text, Int, Fixed, Exp, Alpha, Open, Close };
    explicit Item(Kind k) : kind(k) {}
    Kind kind;
    int repeat = 1;     // repeat count (groups: how many times the group runs)
    int width = 0;      // w (Space: number of blanks; Alpha: -1 = the whole text)
    int decimals = 0;   // d
    int partner = -1;   // Open: index of its Close; Close: index of its Open
    // A view into the caller's layout string, so the items must not outlive that string; they may
    // outlive the parser.
    std::string_view text;  // Text: the text between the quotes, doubled quotes kept
    char quote = '\'';
};

[[noreturn]] void badLayout(std::string_view layout, const char* why) {
    throw std::invalid_argument("bad layout \"" + std::string(layout) + "\": " + why);
}

class LayoutParser {
public:
    explicit LayoutParser(std::string_view layout) : full_(layout), s_(layout) {}

    // Parses the whole layout into `items`; returns the index at which the
    // layout starts again when values remain at its end (the rightmost
    // top-level group, or the beginning).
    std::size_t parse(std::vector<Item>& items) {
        // This must come first because it decides which groups are top-level. "(I3,2(F5.1))"
        // becomes "I3,2(F5.1)", so leftover values restart at the F5.1 group; with the outer pair
        // kept, they would restart at I3.
        stripOuterParentheses();
        std::vector<int> open;
        std::size_t reversion = 0;
        while (true) {
            skipSeparators();
            if (pos_ >= s_.size()) break;
            char c = s_[pos_];
            if (c == ')') {
                if (open.empty()) badLayout(full_, "unbalanced ')'");
                int o = open.back();
                open.pop_back();
                items[o].partner = static_cast<int>(items.size());
                Item close(Item::Close);
                close.partner = o;
                items.push_back(close);
                // Only a ')' that empties the stack moves the restart point, so nested groups
                // leave it alone and the last top-level group wins. The index is that of the Open
                // item itself, so the group's repeat count applies again after a restart.
                if (open.empty()) reversion = static_cast<std::size_t>(o);
                ++pos_;
                continue;
            }
            if (c == '\'' || c == '"') {
                items.push_back(parseText());
                continue;
            }
            int repeat = 1;
            bool hasCount = false;
            if (isDigit(c)) {
                repeat = readNumber();
                hasCount = true;
                skipBlanks();
                if (pos_ >= s_.size()) badLayout(full_, "count without descriptor");
                c = s_[pos_];
            }
            if (repeat <= 0) badLayout(full_, "repeat count must be positive");
            switch (upper(c)) {
            case '(': {
                Item g(Item::Open);
                g.repeat = repeat;
                open.push_back(static_cast<int>(items.size()));
                items.push_back(g);
                ++pos_;
                break;
            }
            case '/': {
                Item slash(Item::Slash);
                slash.repeat = repeat;
                items.push_back(slash);
                ++pos_;
                break;
            }
            case 'X': {
                if (!hasCount) badLayout(full_, "X needs a count");
                Item space(Item::Space);
                // The count of X becomes a width and `repeat` stays 1, so 5X is one item that
                // skips five blanks.
                space.width = repeat;
                items.push_back(space);
                ++pos_;
                break;
            }
            case 'I': {
                ++pos_;
                Item d(Item::Int);
                d.repeat = repeat;
                d.width = readWidth();
                items.push_back(d);
                break;
            }
            case 'F':
            case 'E': {
                Item d(upper(c) == 'F' ? Item::Fixed : Item::Exp);
                ++pos_;
                d.repeat = repeat;
                d.width = readWidth();
                skipBlanks();
                if (pos_ >= s_.size() || s_[pos_] != '.') badLayout(full_, "F and E need w.d");
                ++pos_;
                skipBlanks();
                if (pos_ >= s_.size() || !isDigit(s_[pos_])) badLayout(full_, "F and E need w.d");
                d.decimals = readNumber();
                // writeExponent asks to_chars for d - 1 digits after the point, so d = 0 would
                // give a negative precision.
                if (d.kind == Item::Exp && d.decimals < 1) badLayout(full_, "E needs d of 1 or more");
                // Keeps the digits of a layout's F and E fields within the fixed-size buffers of
                // writeFixed and writeExponent.
                if (d.decimals > 400) badLayout(full_, "too many decimals");
                items.push_back(d);
                break;
            }
            case 'A': {
                ++pos_;
                Item d(Item::Alpha);
                d.repeat = repeat;
                skipBlanks();
                // Without a digit after it, A takes the whole text. The digit is tested first
                // because readWidth throws when there is none.
                d.width = (pos_ < s_.size() && isDigit(s_[pos_])) ? readWidth() : -1;
                items.push_back(d);
                break;
            }
            default:
                badLayout(full_, "unsupported descriptor");
            }
        }
        if (!open.empty()) badLayout(full_, "unbalanced '('");
        return reversion;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    void skipBlanks() {
        while (pos_ < s_.size() && isBlank(s_[pos_])) ++pos_;
    }
    void skipSeparators() {
        while (pos_ < s_.size() && (isBlank(s_[pos_]) || s_[pos_] == ',')) ++pos_;
    }
    // Blanks inside and after a number are skipped, so "I1 0" has width 10. Descriptors therefore
    // need a comma where a count follows a number: "I5 3X" reads as width 53 and then fails on an
    // X without a count. Callers check that a digit comes first; otherwise the result would be 0.
    int readNumber() {
        long long n = 0;
        while (pos_ < s_.size() && (isDigit(s_[pos_]) || isBlank(s_[pos_]))) {
            if (isDigit(s_[pos_])) {
                n = n * 10 + (s_[pos_] - '0');
                // Tested after every digit, so n cannot overflow and the cast to int below keeps
                // the value.
                if (n > 100000) badLayout(full_, "number too large");
            }
            ++pos_;
        }
        return static_cast<int>(n);
    }
    int readWidth() {
        skipBlanks();
        if (pos_ >= s_.size() || !isDigit(s_[pos_])) badLayout(full_, "missing field width");
        int w = readNumber();
        if (w <= 0) badLayout(full_, "field width must be positive");
        return w;
    }
    // The opening quote character decides which one closes the text; the other kind is ordinary
    // text inside it. Doubled quotes stay doubled because a view cannot leave out characters, and
    // writeText reduces them when it writes.
    Item parseText() {
        Item t(Item::Text);
        t.quote = s_[pos_++];
        std::size_t start = pos_;
        while (true) {
            if (pos_ >= s_.size()) badLayout(full_, "unterminated text");
            if (s_[pos_] == t.quote) {
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == t.quote) {
                    pos_ += 2;  // a doubled quote stands for one quote
                    continue;
                }
                break;
            }
            ++pos_;
        }
        t.text = s_.substr(start, pos_ - start);
        ++pos_;
        return t;
    }
    // "(...)" around the whole layout is optional; "(I3),(I4)" is not one group.
    void stripOuterParentheses() {
        std::size_t b = 0, e = s_.size();
        while (b < e && isBlank(s_[b])) ++b;
        while (e > b && isBlank(s_[e - 1])) --e;
        if (b >= e || s_[b] != '(' || s_[e - 1] != ')') return;
        int depth = 0;
        // Parentheses inside quoted text must not change the depth, so the scan remembers which
        // quote it is in.
        char quote = 0;
        for (std::size_t i = b; i < e; ++i) {
            char c = s_[i];
            if (quote) {
                if (c == quote) quote = 0;  // a doubled quote re-enters at once
                continue;
            }
            if (c == '\'' || c == '"') quote = c;
            else if (c == '(') ++depth;
            else if (c == ')' && --depth == 0 && i != e - 1) return;
        }
        s_ = s_.substr(b + 1, e - b - 2);
    }

    // The layout as given, kept for error messages; s_ is the part being parsed and may have lost
    // its outer parentheses.
    std::string_view full_;
    std::string_view s_;
    std::size_t pos_ = 0;
};

// Writes one record's characters. Blanks of X descriptors are held back and
// written only when a character follows them, so trailing spacing never
// lengthens a record.
class RecordWriter {
public:
    explicit RecordWriter(std::string& out) : out_(out) {}
    void skip(int n) { pendingBlanks_ += n; }
    // Even an empty view writes out the held blanks. stars relies on this, and an empty text in an
    // A field without width has the same effect.
    void put(std::string_view chars) {
        if (pendingBlanks_ > 0) {
            out_.append(static_cast<std::size_t>(pendingBlanks_), ' ');
            pendingBlanks_ = 0;
        }
        out_.append(chars);
    }
    void field(std::string_view chars, int width) {
        // chars is at most width long; right-aligned in the field
        if (pendingBlanks_ > 0 || static_cast<int>(chars.size()) < width) {
            // Held blanks and padding go out in one run: with 2 blanks held, "42" in width 5 gets
            // 2 + 5 - 2 = 5 blanks before it.
            out_.append(static_cast<std::size_t>(pendingBlanks_ + width - static_cast<int>(chars.size())), ' ');
            pendingBlanks_ = 0;
        }
        out_.append(chars);
    }
    void stars(int width) {
        put({});
        out_.append(static_cast<std::size_t>(width), '*');
        // formatFields compares this count before and after a field to tell whether that field
        // overflowed.
        ++starred_;
    }
    // The fields filled with asterisks so far.
    int starred() const { return starred_; }
    void endRecord() {
        out_.push_back('\n');
        pendingBlanks_ = 0;
    }

private:
    std::string& out_;
    int pendingBlanks_ = 0;
    int starred_ = 0;
};

// Infinity and NaN as the compiler writes them in F and E fields.
bool writeNonFinite(RecordWriter& w, double v, int width) {
    if (std::isfinite(v)) return false;
    std::string_view text;
    // NaN has to be tested before the sign: v > 0 is false for it, so it would otherwise be
    // written as -Inf.
    if (std::isnan(v)) {
        text = "NaN";
    } else if (v > 0) {
        text = width >= 8 ? "Infinity" : "Inf";
    } else {
        text = width >= 9 ? "-Infinity" : "-Inf";
    }
    if (static_cast<int>(text.size()) > width) w.stars(width);
    else w.field(text, width);
    return true;
}

void writeFixed(RecordWriter& w, double v, int width, int decimals) {
    if (writeNonFinite(w, v, width)) return;
    // signbit rather than v < 0, so negative zero keeps its minus sign. The sign also survives
    // rounding to zero: -0.04 in F6.1 is written as "  -0.0".
    const bool negative = std::signbit(v);
    const double a = std::fabs(v);
    // From 10^width on, the integer part alone has more than `width` digits. The 1e300 bound holds
    // for any width and limits the integer part to 300 digits, which with the parser's limit of
    // 400 decimals fits in buf.
    if (a >= 1e300 || a >= std::pow(10.0, width)) {  // can never fit; avoids huge conversions
        w.stars(width);
        return;
    }
    char buf[800];
    // The first place is reserved so that a minus sign can go in front of the digits without
    // moving them.
    buf[0] = '-';
    // Correctly rounded decimal conversion (ties to even on exact binary
    // halves), as the compiler's run-time library does.
    auto res = std::to_chars(buf + 1, buf + sizeof buf, a, std::chars_format::fixed, decimals);
    char* end = res.ptr;
    // to_chars writes no point at precision 0, but an F field always shows one: 2.5 in F4.0
    // becomes "  2.".
    if (decimals == 0) *end++ = '.';
    char* begin = buf + 1;
    // With decimals, a zero integer part is dropped when the field is too narrow.
    if (decimals > 0 && begin[0] == '0' && (end - begin) + (negative ? 1 : 0) > width) ++begin;
    // Lands on the reserved place, or on the dropped zero: -0.25 in F4.2 loses its zero to become
    // "-.25", which just fits.
    if (negative) *--begin = '-';
    const int len = static_cast<int>(end - begin);
    if (len > width) w.stars(width);
    else w.field(std::string_view(begin, static_cast<std::size_t>(len)), width);
}

void writeExponent(RecordWriter& w, double v, int width, int decimals) {
    if (writeNonFinite(w, v, width)) return;
    const bool negative = std::signbit(v);
    const double a = std::fabs(v);
    char digits[800];
    int exponent = 0;
    std::size_t nd = static_cast<std::size_t>(decimals);
    // Zero is handled apart because the shift of the exponent by one below would print it as E+01
    // instead of E+00.
    if (a == 0.0) {
        for (std::size_t i = 0; i < nd; ++i) digits[i] = '0';
    } else {
        char buf[800];
        // d.ddde+xx with decimals significant digits, then shifted to 0.dddd
        auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, decimals - 1);
        std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
        std::size_t e = s.find('e');
        std::size_t k = 0;
        for (std::size_t i = 0; i < e; ++i)
            if (s[i] != '.') digits[k++] = s[i];
        int x = 0;
        // from_chars accepts a leading '-' but not a '+', so a plus sign is stepped over.
        std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), x);
        // Moving the point one place left raises the exponent by one: 123.456 with d = 3 converts
        // to "1.23e+02" and becomes 0.123E+03. A carry from rounding is already in x: 9.996
        // converts to "1.00e+01" and becomes 0.100E+02.
        exponent = x + 1;
    }
    char out[820];
    char* p = out;
    if (negative) *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    for (std::size_t i = 0; i < nd; ++i) *p++ = digits[i];
    const int ax = exponent < 0 ? -exponent : exponent;
    // A three-digit exponent takes the place of the letter, so the length stays the same: 1e100
    // with d = 3 is written as 0.100+101.
    if (ax <= 99) *p++ = 'E';
    *p++ = exponent < 0 ? '-' : '+';
    if (ax > 99) *p++ = static_cast<char>('0' + ax / 100);
    *p++ = static_cast<char>('0' + (ax / 10) % 10);
    *p++ = static_cast<char>('0' + ax % 10);
    int len = static_cast<int>(p - out);
    const char* begin = out;
    if (len > width) {  // drop the optional zero before the point
        char* zero = out + (negative ? 1 : 0);
        // Moves the rest left over the zero and keeps any sign in front: "-0.123E+03" needs 10
        // places, "-.123E+03" fits in 9.
        for (char* q = zero; q + 1 < p; ++q) *q = *(q + 1);
        --p;
        --len;
    }
    if (len > width) w.stars(width);
    else w.field(std::string_view(begin, static_cast<std::size_t>(len)), width);
}

void writeInteger(RecordWriter& w, long long v, int width) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    const int len = static_cast<int>(res.ptr - buf);
    if (len > width) w.stars(width);
    else w.field(std::string_view(buf, static_cast<std::size_t>(len)), width);
}

// Text never turns into asterisks. A longer one keeps its leftmost characters ("ABCDE" in A3 gives
// "ABC") and a shorter one is right-aligned ("AB" in A4 gives "  AB").
void writeAlpha(RecordWriter& w, const std::string& s, int width) {
    if (width < 0) {
        w.put(s);
    } else if (static_cast<int>(s.size()) >= width) {
        w.put(std::string_view(s).substr(0, static_cast<std::size_t>(width)));
    } else {
        w.field(s, width);
    }
}

void writeText(RecordWriter& w, const Item& t) {
    std::string_view s = t.text;
    std::size_t from = 0;
    while (true) {
        std::size_t q = s.find(t.quote, from);
        if (q == std::string_view::npos) {
            w.put(s.substr(from));
            return;
        }
        // For it''s the first pass writes "it'" and resumes after the second quote, and the next
        // writes "s". Quotes of this kind occur only in pairs here, so q + 2 never passes the end
        // of the text.
        w.put(s.substr(from, q + 1 - from));  // one quote of the doubled pair
        from = q + 2;
    }
}

// F and E fields accept integers as well as reals; a text value throws.
double asReal(const FormatValue& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const long long* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
    throw std::invalid_argument("text value for a numeric field");
}

}  // namespace

// Truncates toward zero, so -2.7 gives -2. Converting a double outside the range of long long is
// undefined behaviour, so large values are clamped just inside that range and NaN gives 0.
long long truncatedForPrinting(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9.2e18) return 9200000000000000000LL;
    if (x <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(x);
}

std::string formatRecord(std::string_view layout, const std::vector<FormatValue>& values) {
    std::vector<Item> items;
    items.reserve(16);
    const std::size_t reversion = LayoutParser(layout).parse(items);

    std::string out;
    out.reserve(128);
    RecordWriter w(out);
    std::size_t next = 0;  // next value to write

    // Groups under way: index of the Open item and the passes still to run.
    struct Pass {
        std::size_t open;
        // Passes still to run, counting the one under way.
        int left;
    };
    std::vector<Pass> groups;
    std::size_t i = 0;
    std::size_t valuesAtStartOfPass = 0;
    while (true) {
        if (i == items.size()) {
            if (next == values.size()) break;
            // A pass that used no value would repeat forever. With "I3,('x')" and two values, the
            // restart at the group takes nothing and ends here.
            if (next == valuesAtStartOfPass)
                throw std::invalid_argument("layout \"" + std::string(layout) + "\" takes no values");
            // Values remain: a new record, starting again at the reversion point.
            w.endRecord();
            valuesAtStartOfPass = next;
            groups.clear();
            i = reversion;
            continue;
        }
        const Item& it = items[i];
        switch (it.kind) {
        case Item::Space:
            w.skip(it.width);
            break;
        case Item::Slash:
            // Each slash ends a record, so two in a row leave an empty line, and blanks held at
            // that point are dropped.
            for (int r = 0; r < it.repeat; ++r) w.endRecord();
            break;
        case Item::Text:
            writeText(w, it);
            break;
        case Item::Open:
            groups.push_back({i, it.repeat});
            break;
        case Item::Close:
            if (--groups.back().left > 0) {
                // The ++i at the end of the loop steps past the Open item, so the group is not
                // pushed again and its remaining count is kept.
                i = groups.back().open;
            } else {
                groups.pop_back();
            }
            break;
        case Item::Int:
        case Item::Fixed:
        case Item::Exp:
        case Item::Alpha:
            for (int r = 0; r < it.repeat; ++r) {
                // Text between the last value and this descriptor has already been written:
                // "3(I2,',')" with the values 1 and 2 gives " 1, 2,".
                if (next == values.size()) {  // the items ran out: the record ends here
                    w.endRecord();
                    return out;
                }
                const FormatValue& v = values[next++];
                if (it.kind == Item::Int) {
                    const long long* iv = std::get_if<long long>(&v);
                    if (!iv) throw std::invalid_argument("non-integer value for an I field");
                    writeInteger(w, *iv, it.width);
                } else if (it.kind == Item::Alpha) {
                    const std::string* sv = std::get_if<std::string>(&v);
                    if (!sv) throw std::invalid_argument("numeric value for an A field");
                    writeAlpha(w, *sv, it.width);
                } else if (it.kind == Item::Fixed) {
                    writeFixed(w, asReal(v), it.width, it.decimals);
                } else {
                    writeExponent(w, asReal(v), it.width, it.decimals);
                }
            }
            break;
        }
        ++i;
    }
    w.endRecord();
    return out;
}

// Writes one record with one value per field; differing counts throw. Negative decimals select an
// integer field, where a real value is truncated rather than refused as in formatRecord.
// `overflowed` receives the indices of the fields filled with asterisks, in ascending order.
FieldRecord formatFields(int blanks, std::span<const FieldFormat> fields, const std::vector<FormatValue>& values) {
    if (fields.size() != values.size()) throw std::invalid_argument("formatFields: one value per field");
    FieldRecord record;
    record.text.reserve(128);
    RecordWriter w(record.text);
    w.skip(blanks);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldFormat& f = fields[i];
        const int starredBefore = w.starred();
        if (f.decimals < 0) {
            const FormatValue& v = values[i];
            if (const long long* iv = std::get_if<long long>(&v)) {
                writeInteger(w, *iv, f.width);
            } else {
                writeInteger(w, truncatedForPrinting(asReal(v)), f.width);
            }
        } else {
            writeFixed(w, asReal(values[i]), f.width, f.decimals);
        }
        if (w.starred() != starredBefore) record.overflowed.push_back(i);
    }
    w.endRecord();
    return record;
}

// Puts one blank before each value, the first included, and applies no width, so nothing can
// overflow.
std::string freeFormRecord(const std::vector<FormatValue>& values) {
    std::string out;
    if (values.empty()) {  // an empty record is an empty line
        out.push_back('\n');
        return out;
    }
    for (const FormatValue& v : values) {
        out.push_back(' ');
        if (const std::string* s = std::get_if<std::string>(&v)) {
            out += *s;
        } else {
            // 40 characters hold any long long and the shortest form of any double. That form
            // reads back to the same double but has no point for whole numbers: 3.0 is written as
            // "3".
            char buf[40];
            std::to_chars_result res;
            if (const long long* i = std::get_if<long long>(&v)) res = std::to_chars(buf, buf + sizeof buf, *i);
            else res = std::to_chars(buf, buf + sizeof buf, std::get<double>(v));  // shortest exact form
            out.append(buf, res.ptr);
        }
    }
    out.push_back('\n');
    return out;
}

}  // namespace emass::io

#include "program/field_overflow.hpp"

#include <charconv>

namespace emass {
namespace {

constexpr std::string_view kParameterCaption1 = " av,  as,  ac,  csym,  kappa,  apair,  g1,  g2,  c1 ";
constexpr std::string_view kParameterCaption2 = " V0,  R0,  A0,  Xlam0,  ZCOUL, IMIRR  ";
constexpr std::string_view kSummaryCaption = " Eth, Eexp, ESH, BETA = ";
constexpr std::string_view kBlockHeader = " A, Z = ";

std::vector<RecordField> fieldsOf(std::initializer_list<const char*> names, std::size_t width) {
    std::vector<RecordField> out;
    for (const char* n : names) out.push_back({n, width});
    return out;
}

// The shape columns of NDIM.
std::vector<const char*> shapeNames(int NDIM) {
    switch (NDIM) {
    case 1: return {"Beta2"};
    case 2: return {"Beta2", "Beta4"};
    case 3: return {"Beta2", "Beta4", "Beta6"};
    default: return {"Beta2", "Beta3", "Beta4", "Beta6"};
    }
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// A whole number printed in `field` (I6, or F6.0 with its point), or false.
bool wholeNumberIn(std::string_view field, long long& value) {
    std::string t = trimmed(field);
    if (!t.empty() && t.back() == '.') t.pop_back();
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    return !t.empty() && ec == std::errc() && end == t.data() + t.size();
}

std::string nucleusName(long long A, long long Z) {
    return "A = " + std::to_string(A) + ", Z = " + std::to_string(Z);
}

}  // namespace

std::vector<std::string> overflowedFields(std::string_view line, std::size_t start,
                                          const std::vector<RecordField>& fields) {
    std::vector<std::string> out;
    std::size_t pos = start;
    for (const RecordField& f : fields) {
        if (pos + f.width > line.size()) break;
        if (line.substr(pos, f.width).find_first_not_of('*') == std::string_view::npos) out.push_back(f.name);
        pos += f.width;
    }
    return out;
}

OverflowWatch::OverflowWatch(std::ostream& errors, int NDIM) : errors_(errors), NDIM_(NDIM) {}

void OverflowWatch::note(const std::string& where, const std::string& column, std::size_t width) {
    errors_ << "emass: " << where << ": " << column << " does not fit its " << width
            << " columns and is written as asterisks\n";
    errors_.flush();
}

void OverflowWatch::lines(std::string_view text, std::string& pending,
                          void (OverflowWatch::*onLine)(std::string_view)) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            pending.append(text);
            return;
        }
        if (pending.empty()) {
            (this->*onLine)(text.substr(0, nl));
        } else {
            pending.append(text.substr(0, nl));
            const std::string line = std::move(pending);
            pending.clear();
            (this->*onLine)(line);
        }
        text.remove_prefix(nl + 1);
    }
}

void OverflowWatch::nucleusStarts(double A, double Z) {
    consoleNucleus_ = nucleusName(static_cast<long long>(A), static_cast<long long>(Z));
}

void OverflowWatch::resultText(std::string_view text) { lines(text, resultPending_, &OverflowWatch::resultLine); }
void OverflowWatch::surfaceText(std::string_view text) { lines(text, surfacePending_, &OverflowWatch::surfaceLine); }
void OverflowWatch::consoleText(std::string_view text) { lines(text, consolePending_, &OverflowWatch::consoleLine); }

void OverflowWatch::resultLine(std::string_view line) {
    // The header: 1X, 6F9.4, 3F9.5 and 1X, 4F9.4, 2I6 after their captions.
    if (headerValues_ != 0) {
        const int which = headerValues_;
        headerValues_ = 0;
        std::vector<RecordField> fields =
            which == 1 ? fieldsOf({"av", "as", "ac", "csym", "kappa", "apair", "g1", "g2", "c1"}, 9)
                       : fieldsOf({"V0", "R0", "A0", "Xlam0"}, 9);
        if (which == 2) {
            fields.push_back({"ZCOUL", 6});
            fields.push_back({"IMIRR", 6});
        }
        std::size_t pos = 1;
        for (const RecordField& f : fields) {
            if (!overflowedFields(line, pos, {f}).empty()) {
                note("EMASS.DAT: the parameter line of the header", f.name, f.width);
            }
            pos += f.width;
        }
        return;
    }
    if (line == kParameterCaption1) headerValues_ = 1;
    if (line == kParameterCaption2) headerValues_ = 2;
    // A row: 1X, 2I6, then NDIM + 5 fields of 12 columns.
    const std::size_t values = static_cast<std::size_t>(NDIM_) + 5;
    long long A = 0, Z = 0;
    if (line.size() != 13 + 12 * values || !wholeNumberIn(line.substr(1, 6), A) ||
        !wholeNumberIn(line.substr(7, 6), Z)) {
        return;
    }
    std::vector<RecordField> fields;
    for (const char* n : shapeNames(NDIM_)) fields.push_back({n, 12});
    for (const char* n : {"Esh", "Eexp", "Eth", "Mexp", "Mth"}) fields.push_back({n, 12});
    for (const std::string& name : overflowedFields(line, 13, fields)) {
        note("EMASS.DAT: the row of " + nucleusName(A, Z), name, 12);
    }
}

void OverflowWatch::surfaceLine(std::string_view line) {
    if (line.substr(0, kBlockHeader.size()) == kBlockHeader) {
        // " A, Z = A Z" in the free form.
        std::string_view rest = line.substr(kBlockHeader.size());
        const std::size_t blank = rest.find(' ');
        long long A = 0, Z = 0;
        if (blank != std::string_view::npos && wholeNumberIn(rest.substr(0, blank), A) &&
            wholeNumberIn(rest.substr(blank + 1), Z)) {
            surfaceNucleus_ = nucleusName(A, Z);
        } else {
            surfaceNucleus_ = trimmed(rest);
        }
        surfaceNamed_.clear();
        return;
    }
    // A grid row: 1X, 4F15.6.
    if (line.size() != 61) return;
    for (const std::string& name : overflowedFields(line, 1, fieldsOf({"BETA2", "BETA4", "ENERGY", "ESH"}, 15))) {
        if (surfaceNamed_.insert(name).second) note("PES.DAT: the surface of " + surfaceNucleus_, name, 15);
    }
}

void OverflowWatch::consoleLine(std::string_view line) {
    if (summaryNext_) {
        summaryNext_ = false;
        // 1X, 3F12.4, then NDIM fields of F8.3.
        std::vector<RecordField> fields = fieldsOf({"Eth", "Eexp", "ESH"}, 12);
        for (const char* n : shapeNames(NDIM_)) fields.push_back({n, 8});
        std::size_t pos = 1;
        for (const RecordField& f : fields) {
            if (!overflowedFields(line, pos, {f}).empty()) {
                note("the console summary of " + (consoleNucleus_.empty() ? std::string("a nucleus") : consoleNucleus_),
                     f.name, f.width);
            }
            pos += f.width;
        }
        return;
    }
    if (line == kSummaryCaption) {
        summaryNext_ = true;
        return;
    }
    // A trace line: 1X, 2F6.0, ... names the nucleus being computed.
    long long A = 0, Z = 0;
    if (line.size() > 13 && wholeNumberIn(line.substr(1, 6), A) && wholeNumberIn(line.substr(7, 6), Z)) {
        consoleNucleus_ = nucleusName(A, Z);
    }
}

}  // namespace emass

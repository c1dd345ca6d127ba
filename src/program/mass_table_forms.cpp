#include "program/mass_table_forms.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "core/errors.hpp"
#include "io/free_form.hpp"

namespace emass {
namespace {

constexpr std::size_t kHeaderLinesSearched = 200;  // where the form is told from

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

std::vector<std::string_view> tokensOf(std::string_view line) {
    std::vector<std::string_view> t;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSeparator(line[i])) ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && !isSeparator(line[j])) ++j;
        t.push_back(line.substr(i, j - i));
        i = j;
    }
    return t;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A number for a message: whole numbers without a decimal point.
std::string shown(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        return std::to_string(static_cast<long long>(v));
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

class TableReader {
public:
    TableReader(const std::string& text, const std::string& name) : name_(name) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.size() > io::maxLineLength) {
                fail(static_cast<long long>(lines_.size()) + 1,
                     "the line is longer than " + std::to_string(io::maxLineLength) + " characters");
            }
            lines_.push_back(line);
            start = end + 1;
        }
    }

    [[noreturn]] void fail(long long line, const std::string& why) const {
        throw ReadError(name_, "line " + std::to_string(line) + ": " + why);
    }

    const std::vector<std::string_view>& lines() const { return lines_; }

    // A value of a record, or a read error naming the line.
    double number(std::string_view token, long long line) const {
        double v = 0.0;
        if (!io::parseFreeFormReal(token, v)) fail(line, io::freeFormRealError(token));
        return v;
    }

private:
    std::string name_;
    std::vector<std::string_view> lines_;
};

// ---- the program's own records: A Z mass excess (MeV) ----

void readOwnRecords(const TableReader& in, MassTableContents& out) {
    const auto& lines = in.lines();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const long long line = static_cast<long long>(k) + 1;
        const std::vector<std::string_view> t = tokensOf(lines[k]);
        if (t.empty()) continue;
        if (t.size() < 3) {
            in.fail(line, "the record holds " + std::to_string(t.size()) +
                              " of its 3 values (mass number A, proton number Z, mass excess in MeV)");
        }
        MassTableRecord r;
        r.line = line;
        r.A = in.number(t[0], line);
        r.Z = in.number(t[1], line);
        r.massExcess = in.number(t[2], line);
        if (r.Z != std::trunc(r.Z) || r.Z < 0.0) {
            in.fail(line, "Z = " + shown(r.Z) + " is not a whole number of at least 0");
        }
        if (r.A != std::trunc(r.A) || r.A < 0.0) {
            in.fail(line, "A = " + shown(r.A) + " is not a whole number of at least 0");
        }
        if (r.Z > r.A) {
            in.fail(line, "Z = " + shown(r.Z) + " is above A = " + shown(r.A) +
                              " (a table of Z, N and mass excess needs the header line \"Z N M\")");
        }
        if (!std::isfinite(r.massExcess)) in.fail(line, "the mass excess is not finite");
        out.records.push_back(r);
    }
}

// ---- "Z N M" tables ----

bool isZnmHeader(std::string_view line) {
    std::string_view s = trimmed(line);
    while (!s.empty() && s.front() == '#') s.remove_prefix(1);
    const std::vector<std::string_view> t = tokensOf(s);
    if (t.size() < 3) return false;
    return lower(t[0]) == "z" && lower(t[1]) == "n" && (t[2][0] == 'M' || t[2][0] == 'm');
}

void readZnm(const TableReader& in, std::size_t header, MassTableContents& out) {
    const auto& lines = in.lines();
    for (std::size_t k = header + 1; k < lines.size(); ++k) {
        const long long line = static_cast<long long>(k) + 1;
        const std::string_view s = trimmed(lines[k]);
        if (!s.empty() && s.front() == '#') continue;
        const std::vector<std::string_view> t = tokensOf(s);
        if (t.empty()) continue;
        if (t.size() < 3) {
            in.fail(line, "the record holds " + std::to_string(t.size()) +
                              " of its 3 values (proton number Z, neutron number N, mass excess in MeV)");
        }
        MassTableRecord r;
        r.line = line;
        r.Z = in.number(t[0], line);
        const double N = in.number(t[1], line);
        r.massExcess = in.number(t[2], line);
        if (r.Z != std::trunc(r.Z) || r.Z < 0.0) {
            in.fail(line, "Z = " + shown(r.Z) + " is not a whole number of at least 0");
        }
        if (N != std::trunc(N) || N < 0.0) in.fail(line, "N = " + shown(N) + " is not a whole number of at least 0");
        if (!std::isfinite(r.massExcess)) in.fail(line, "the mass excess is not finite");
        r.A = r.Z + N;
        out.records.push_back(r);
    }
}

// ---- the fixed-width file of the atomic mass evaluations ----

struct Field {
    char kind;  // 'a', 'i', 'f'
    std::size_t start, width;
};

// The fields of a Fortran layout such as "a1,i3,i5,1x,f14.6"; nothing when
// the text is not one.
std::optional<std::vector<Field>> fortranLayout(std::string_view text) {
    std::vector<Field> fields;
    std::size_t column = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(',', i);
        if (j == std::string_view::npos) j = text.size();
        const std::string d = lower(trimmed(text.substr(i, j - i)));
        i = j + 1;
        std::size_t p = 0;
        std::size_t repeat = 0;
        while (p < d.size() && std::isdigit(static_cast<unsigned char>(d[p]))) repeat = repeat * 10 + (d[p++] - '0');
        if (p >= d.size()) return std::nullopt;
        const char kind = d[p++];
        std::size_t width = 0;
        while (p < d.size() && std::isdigit(static_cast<unsigned char>(d[p]))) width = width * 10 + (d[p++] - '0');
        if (p < d.size() && d[p] == '.') {
            ++p;
            while (p < d.size() && std::isdigit(static_cast<unsigned char>(d[p]))) ++p;
        }
        if (p != d.size() || repeat > 1000 || width > 1000) return std::nullopt;
        if (kind == 'x') {
            column += repeat == 0 ? 1 : repeat;
            continue;
        }
        if (kind != 'a' && kind != 'i' && kind != 'f' && kind != 'e' && kind != 'g' && kind != 'd') return std::nullopt;
        if (width == 0) return std::nullopt;
        for (std::size_t r = 0; r < (repeat == 0 ? 1 : repeat); ++r) {
            fields.push_back({kind == 'a' || kind == 'i' ? kind : 'f', column, width});
            column += width;
        }
    }
    return fields;
}

// The layout text of a header line "   format    :  a1,i3,...", or nothing.
std::optional<std::string_view> formatLineLayout(std::string_view line) {
    const std::size_t at = lower(line).find("format");
    if (at == std::string::npos) return std::nullopt;
    std::string_view rest = trimmed(line.substr(at + 6));
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    rest = trimmed(rest.substr(1));
    const std::size_t end = rest.find_first_of(" \t");
    return rest.substr(0, end);
}

bool isEvaluationBanner(std::string_view line) { return line.find("A T O M I C   M A S S") != std::string_view::npos; }

// Positions of the fields the table needs, in the order of every edition:
// control character, N-Z, N, Z, A, element, origin, mass excess, ...
struct EvaluationLayout {
    Field N, Z, A, element, mass;
    std::optional<Field> massUncertainty;  // the field after the mass excess
    // The 1983 edition: A is given on the first record of each mass number
    // only (blank on the others: A = N + Z), the column names and units
    // repeat at the top of every page, an isomer follows its ground state
    // with the same N and Z, and the file opens with the two pions (N < 0).
    bool pagedEdition = false;
};

// The layout of the 1983 edition, whose header states none: the columns of
// the later editions up to the origin, then the mass excess and its
// uncertainty with three decimals, the decimal point (or the `#` of an
// estimate) in the same column on every line.
constexpr std::string_view kPagedEditionLayout = "a1,i3,i5,i5,i5,1x,a3,a4,f12.3,f9.3";

// The column-name line of an evaluation file: "1N-Z    N    Z   A  EL    O     MASS EXCESS ...".
bool isColumnNameLine(std::string_view line) {
    std::string_view s = trimmed(line);
    if (!s.empty() && s.front() == '1') s.remove_prefix(1);
    return s.rfind("N-Z", 0) == 0 && s.find("MASS EXCESS") != std::string_view::npos;
}

std::optional<EvaluationLayout> evaluationLayout(const std::vector<Field>& f) {
    static constexpr char kKinds[] = "aiiiiaaf";
    if (f.size() < 8) return std::nullopt;
    for (std::size_t k = 0; k < 8; ++k) {
        if (f[k].kind != kKinds[k]) return std::nullopt;
    }
    EvaluationLayout layout{f[2], f[3], f[4], f[5], f[7], std::nullopt};
    if (f.size() > 8 && f[8].kind == 'f') layout.massUncertainty = f[8];
    return layout;
}

std::string_view columns(std::string_view line, const Field& f) {
    if (f.start >= line.size()) return {};
    return trimmed(line.substr(f.start, f.width));
}

std::optional<long long> integerField(std::string_view line, const Field& f) {
    long long v = 0;
    if (!io::parseFreeFormInteger(columns(line, f), v)) return std::nullopt;
    return v;
}

bool isElement(std::string_view s) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

void readEvaluation(const TableReader& in, std::size_t formatLine, const EvaluationLayout& layout, bool estimates,
                    MassTableContents& out) {
    const auto& lines = in.lines();
    // The header ends with the column names ("N-Z    N    Z   A  EL ...")
    // and their units line: every line after them is a record, the first
    // ones too. Without the column names, the first record ends it.
    bool inRecords = false;
    std::size_t first = formatLine + 1;
    for (std::size_t k = first; k < lines.size() && k < formatLine + kHeaderLinesSearched; ++k) {
        if (trimmed(lines[k]).rfind("N-Z", 0) != 0) continue;
        first = k + 1;
        if (first < lines.size() && lines[first].find("(keV)") != std::string_view::npos) ++first;
        inRecords = true;
        break;
    }
    std::optional<std::pair<long long, long long>> previous;  // N, Z of the record before
    for (std::size_t k = first; k < lines.size(); ++k) {
        const long long line = static_cast<long long>(k) + 1;
        const std::string_view s = lines[k];
        if (trimmed(s).empty()) continue;
        const auto N = integerField(s, layout.N), Z = integerField(s, layout.Z);
        auto A = integerField(s, layout.A);
        // N + Z only where it cannot overflow; a nucleus too heavy to exist
        // is named below, with the other checks of every form.
        constexpr long long kBound = 1LL << 40;
        const bool bounded = N && Z && *N >= 0 && *Z >= 0 && *N < kBound && *Z < kBound;
        if (layout.pagedEdition) {
            if (isColumnNameLine(s) || s.find("(keV)") != std::string_view::npos) continue;  // a page's header
            if (N && Z && *N < 0) continue;                                                // the pions
            if (bounded && !A && columns(s, layout.A).empty()) A = *N + *Z;
            if (N && Z && previous && *previous == std::pair{*N, *Z}) continue;  // an isomer
        }
        const bool record = bounded && A && *N + *Z == *A && isElement(columns(s, layout.element));
        if (!record) {
            // Header lines stand before the first record; after it every
            // line is a record.
            if (!inRecords) continue;
            in.fail(line, "not a record of the layout the header states (N in columns " +
                              std::to_string(layout.N.start + 1) + "-" +
                              std::to_string(layout.N.start + layout.N.width) + ", Z, A = N + Z, element)");
        }
        inRecords = true;
        previous = std::pair{*N, *Z};
        std::string mass(columns(s, layout.mass));
        if (mass.empty()) in.fail(line, "the mass excess (columns " + std::to_string(layout.mass.start + 1) + "-" +
                                            std::to_string(layout.mass.start + layout.mass.width) + ") is empty");
        if (mass.find('*') != std::string::npos) {
            ++out.notCalculable;
            continue;
        }
        MassTableRecord r;
        r.line = line;
        r.A = static_cast<double>(*A);
        r.Z = static_cast<double>(*Z);
        if (const std::size_t hash = mass.find('#'); hash != std::string::npos) {
            mass[hash] = '.';
            r.estimated = true;
            if (!estimates) {
                ++out.estimatesLeftOut;
                in.number(mass, line);  // a damaged estimate is still an error
                continue;
            }
        }
        r.massExcess = in.number(mass, line) / 1000.0;  // keV to MeV
        if (!std::isfinite(r.massExcess)) in.fail(line, "the mass excess is not finite");
        if (layout.massUncertainty) {
            std::string error(columns(s, *layout.massUncertainty));
            if (const std::size_t hash = error.find('#'); hash != std::string::npos) error[hash] = '.';
            // A blank field gives no uncertainty; a damaged one is an error,
            // never a missing uncertainty.
            if (!trimmed(error).empty()) {
                const double v = in.number(std::string(trimmed(error)), line);
                if (!std::isfinite(v) || v < 0.0) {
                    in.fail(line, "the uncertainty of the mass excess " + shown(v) + " is not a finite value of at "
                                  "least 0");
                }
                r.uncertainty = v / 1000.0;
            }
        }
        out.records.push_back(r);
    }
}

}  // namespace

const char* massTableFormName(MassTableForm form) {
    switch (form) {
    case MassTableForm::ownRecords: return "A Z mass-excess records";
    case MassTableForm::massEvaluation: return "atomic-mass evaluation file";
    case MassTableForm::zNM: return "Z N M table";
    }
    return "";
}

MassTableContents readMassTableText(const std::string& text, const std::string& name, bool estimates) {
    const TableReader in(text, name);
    const auto& lines = in.lines();
    MassTableContents out;

    // An evaluation file: its banner or its format line near the top.
    std::optional<std::size_t> banner, formatLine;
    for (std::size_t k = 0; k < lines.size() && k < kHeaderLinesSearched && !formatLine; ++k) {
        if (isEvaluationBanner(lines[k]) && !banner) banner = k;
        if (formatLineLayout(lines[k])) formatLine = k;
    }
    if (formatLine) {
        const std::string_view layoutText = *formatLineLayout(lines[*formatLine]);
        const auto fields = fortranLayout(layoutText);
        const auto layout = fields ? evaluationLayout(*fields) : std::nullopt;
        if (!layout) {
            in.fail(static_cast<long long>(*formatLine) + 1,
                    "the format line does not give the layout of an atomic-mass file (control character, N-Z, N, "
                    "Z, A, element, origin, mass excess, ...)");
        }
        out.form = MassTableForm::massEvaluation;
        readEvaluation(in, *formatLine, *layout, estimates, out);
    } else if (banner) {
        // The 1983 edition states no format line: its column-name line, the
        // same as the later editions', tells it.
        std::optional<std::size_t> names;
        for (std::size_t k = *banner; k < lines.size() && k < *banner + kHeaderLinesSearched; ++k) {
            if (isColumnNameLine(lines[k])) {
                names = k;
                break;
            }
        }
        if (!names) {
            in.fail(static_cast<long long>(*banner) + 1,
                    "an atomic-mass evaluation file whose header has no format line stating the layout of its "
                    "records");
        }
        auto layout = evaluationLayout(*fortranLayout(kPagedEditionLayout));
        layout->pagedEdition = true;
        out.form = MassTableForm::massEvaluation;
        readEvaluation(in, *names - 1, *layout, estimates, out);
    } else {
        // A "Z N M" header on the first line that is not empty (a comment
        // line may hold it).
        std::optional<std::size_t> header;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::string_view s = trimmed(lines[k]);
            if (s.empty()) continue;
            if (isZnmHeader(s)) {
                header = k;
                break;
            }
            if (s.front() != '#') break;
        }
        if (header) {
            out.form = MassTableForm::zNM;
            readZnm(in, *header, out);
        } else {
            out.form = MassTableForm::ownRecords;
            readOwnRecords(in, out);
        }
    }
    // Every nucleus can exist and stands once: a table that gives one twice
    // (two masses for one nucleus) or one with A < 1 or A beyond any
    // nucleus (a mass number of 2^64 + 16, say, which a whole number of 64
    // bits or a double would turn into another) is damaged.
    constexpr double kLargestMassNumber = 999.0;
    std::map<std::pair<double, double>, long long> seen;
    for (const MassTableRecord& r : out.records) {
        if (r.A < 1.0) in.fail(r.line, "A = " + shown(r.A) + " is no nucleus (A must be at least 1)");
        if (r.A > kLargestMassNumber) {
            in.fail(r.line, "A = " + shown(r.A) + " is no nucleus (A is at most " + shown(kLargestMassNumber) + ")");
        }
        if (const auto [it, added] = seen.emplace(std::pair{r.A, r.Z}, r.line); !added) {
            in.fail(r.line, "the nucleus A = " + shown(r.A) + ", Z = " + shown(r.Z) + " stands twice (also on line " +
                                std::to_string(it->second) + ")");
        }
    }
    if (out.records.empty()) {
        std::string why = "the mass table holds no record";
        if (out.estimatesLeftOut > 0) why += " (only estimated values, which count with --estimates)";
        throw ReadError(name, why);
    }
    return out;
}

}  // namespace emass

/*
 * Turns the text of a printed result table into rows of optional numbers, and joins several such
 * tables into one. The path is file to bytes (readWholeTextFile), bytes to lines, the column
 * header to NDIM, and NDIM to the column places by which each row is cut. Whatever breaks the
 * layout ends the reading with a ReadError; a field of asterisks or a cut-off last row only leaves
 * a warning. Merging works on tables already read and relies on the header text and line numbers
 * kept then.
 */
#include "analysis/emass_file.hpp"

#include <cerrno>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/errors.hpp"
#include "io/bounded_read.hpp"
#include "io/free_form.hpp"
#include "io/message_text.hpp"
#include "program/result_records.hpp"

namespace emass::analysis {
namespace {

// A run of separators counts as one and gives no empty token: "A, Z,  Beta2" becomes {"A", "Z",
// "Beta2"}. The column header is therefore recognised whatever its spacing.
std::vector<std::string> headerTokens(std::string_view line) {
    std::vector<std::string> t;
    std::string current;
    for (const char c : line) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r') {
            if (!current.empty()) t.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) t.push_back(current);
    return t;
}

// Takes off blanks only, not tabs, so a line holding a tab does not count as empty. The result is
// a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// An empty field is not asterisks: it goes on to the number parser instead of being read as
// missing.
bool allAsterisks(std::string_view s) { return !s.empty() && s.find_first_not_of('*') == std::string_view::npos; }

}  // namespace

EmassFile readEmassFile(const std::string& text, const std::string& name) {
    EmassFile f;
    // Named so in every message and note: its control characters escaped.
    f.name = io::escapedName(name);
    if (const std::string crlf = carriageReturnProblem(text); !crlf.empty()) throw ReadError(f.name, crlf);
    std::vector<std::string_view> lines;
    // A newline at the end of the text opens no further line: "a\nb\n" gives two lines, as "a\nb"
    // does. lastLineEnded keeps the difference, which is lost in the split.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The lines are views into `text`, so nothing is copied, and they hold only while it does.
        std::string_view l(text.data() + start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        start = end + 1;
    }
    const bool lastLineEnded = !text.empty() && text.back() == '\n';
    // Takes the index from 0 and prints the line number from 1. It throws in every case, so the
    // code after a call may count on the condition it tested.
    auto fail = [&](std::size_t k, const std::string& why) -> void {
        throw ReadError(f.name, "line " + std::to_string(k + 1) + ": " + why);
    };

    if (!lines.empty()) f.setLabel = std::string(trimmed(lines[0]));
    std::size_t k = 0;
    // The step ++k still runs after the match, so k ends one past the column header. With the
    // header at index 3, k is 4.
    for (; k < lines.size() && f.NDIM == 0; ++k) {
        const std::vector<std::string> t = headerTokens(lines[k]);
        for (int n = 1; n <= 4; ++n) {
            if (t == rowColumnNames(n)) f.NDIM = n;
        }
    }
    for (std::size_t h = 0; h + 1 < k && f.NDIM != 0; ++h) (f.header += lines[h]) += '\n';
    if (f.NDIM == 0) {
        throw ReadError(f.name, "is not a result table of emass: no column header (\"A, Z, Beta2, ..., Mth\") found");
    }
    // The rule under the column header, then the rows.
    while (k < lines.size() && trimmed(lines[k]).empty()) ++k;
    // The line is not blank here, so finding nothing but '=' means it is the rule. A table that
    // ends right after its column header is accepted and has no rows.
    if (k >= lines.size() || trimmed(lines[k]).find_first_not_of('=') != std::string_view::npos) {
        if (k < lines.size()) fail(k, "the rule of equals signs under the column header is missing");
        return f;
    }
    ++k;

    // The columns of the row, each at its place; A and Z first.
    const std::vector<RowColumn> columns = resultRowColumns(f.NDIM);
    const std::size_t length = resultRowLength(f.NDIM);
    std::vector<std::size_t> starts;
    // Adds up the widths: each column starts where the one before it ends, the first after the
    // leading blanks. These places hold only for rows of exactly `length` characters, which is
    // checked before any field is cut.
    for (std::size_t at = kRowLeadingBlanks; const RowColumn& c : columns) {
        starts.push_back(at);
        at += static_cast<std::size_t>(c.format.width);
    }
    const auto fieldOf = [&](std::string_view row, std::size_t i) {
        return trimmed(row.substr(starts[i], static_cast<std::size_t>(columns[i].format.width)));
    };
    const std::size_t fields = columns.size() - 2;
    std::map<std::pair<long long, long long>, long long> seen;  // nucleus -> its line
    for (; k < lines.size(); ++k) {
        const std::string_view l = lines[k];
        if (trimmed(l).empty()) continue;
        const bool last = k + 1 == lines.size();
        if (l.size() != length) {
            // Only a last line without its newline can be a row cut short in writing. A line of
            // the wrong length that was ended, or that stands further up, is an error.
            if (last && !lastLineEnded) {
                f.warnings.push_back(name + ": line " + std::to_string(k + 1) +
                                     ": an incomplete last row (a run stopped while writing it?), left out");
                break;
            }
            fail(k, "not a row of NDIM " + std::to_string(f.NDIM) + " (" + std::to_string(length) +
                        " characters: A, Z and " + std::to_string(fields) + " fields of " +
                        std::to_string(kRowFieldWidth) + "), but " + std::to_string(l.size()) + " characters");
        }
        EmassRow r;
        r.line = static_cast<long long>(k) + 1;
        if (!io::parseFreeFormInteger(fieldOf(l, 0), r.A) || !io::parseFreeFormInteger(fieldOf(l, 1), r.Z)) {
            fail(k, "A and Z (columns 2-" + std::to_string(kRowKeyWidth) + ") are not whole numbers");
        }
        // A nucleus that can exist, once in the table.
        if (r.A < 1 || r.Z < 0 || r.Z > r.A) {
            fail(k, "A = " + std::to_string(r.A) + ", Z = " + std::to_string(r.Z) + " is no nucleus");
        }
        // emplace leaves the first entry in place when the nucleus is already there, so it->second
        // is the line of its first row.
        if (const auto [it, added] = seen.emplace(std::pair{r.A, r.Z}, r.line); !added) {
            fail(k, "the nucleus A = " + std::to_string(r.A) + ", Z = " + std::to_string(r.Z) +
                        " stands twice (also on line " + std::to_string(it->second) + ")");
        }
        // Indexed as `columns` is; places 0 and 1, for A and Z, stay empty. A field of asterisks
        // leaves its place empty too, and a shape coefficient then stays missing in r.beta.
        std::vector<std::optional<double>> v(columns.size());
        for (std::size_t i = 2; i < columns.size(); ++i) {
            const std::string_view field = fieldOf(l, i);
            const std::string column(columns[i].format.name);
            if (allAsterisks(field)) {
                f.warnings.push_back(name + ": line " + std::to_string(k + 1) + ": " + column +
                                     " is asterisks (too large for its field), read as missing");
                continue;
            }
            double x = 0.0;
            if (!io::parseFreeFormReal(field, x)) fail(k, column + ": " + io::freeFormRealError(field));
            v[i] = x;
            // A negative slot marks a column that is no shape coefficient.
            if (columns[i].betaSlot >= 0) r.beta[static_cast<std::size_t>(columns[i].betaSlot)] = x;
        }
        // The energies and masses are the last five columns whatever NDIM is, so they are counted
        // from the end: with 9 columns e is 4 and Mth is v[8]. The order here must be that of
        // resultRowColumns.
        const std::size_t e = columns.size() - 5;
        r.Esh = v[e];
        r.Eexp = v[e + 1];
        r.Eth = v[e + 2];
        r.Mexp = v[e + 3];
        r.Mth = v[e + 4];
        f.rows.push_back(r);
    }
    return f;
}

EmassFile mergeEmassFiles(const std::vector<EmassFile>& parts) {
    if (parts.empty()) return {};
    // The first part is copied whole, its set label, header and NDIM with it; the loop then adds
    // only the name, rows and warnings of the others.
    EmassFile all = parts.front();
    // Each nucleus with the part and line it was first met in. The pointers go into `parts`, which
    // outlives the map.
    std::map<std::pair<long long, long long>, std::pair<const EmassFile*, long long>> where;
    for (const EmassFile& part : parts) {
        // Compared by address, not by content, so the same table given twice is still taken as a
        // second part and fails on its first repeated nucleus.
        if (&part != &parts.front()) {
            if (part.header != all.header || part.NDIM != all.NDIM) {
                throw ReadError(part.name, "is of another set than " + parts.front().name +
                                               " (its parameters or NDIM differ): the parts of one chart are runs "
                                               "with one set");
            }
            all.name += " + " + part.name;
            all.rows.insert(all.rows.end(), part.rows.begin(), part.rows.end());
            all.warnings.insert(all.warnings.end(), part.warnings.begin(), part.warnings.end());
        }
        // Runs for the first part as well: its rows must be entered before those of later parts
        // can be held against them.
        for (const EmassRow& r : part.rows) {
            const auto [it, added] = where.emplace(std::make_pair(r.A, r.Z), std::make_pair(&part, r.line));
            if (!added) {
                throw ReadError(part.name, "line " + std::to_string(r.line) + ": A = " + std::to_string(r.A) +
                                               ", Z = " + std::to_string(r.Z) + " stands in " + it->second.first->name +
                                               " too (line " + std::to_string(it->second.second) +
                                               "): give each nucleus once");
            }
        }
    }
    return all;
}

std::string readWholeTextFile(const std::filesystem::path& file, const std::string& what, std::size_t limit) {
    const std::string name = file.string();
    std::error_code ec;
    // The form with an error code does not throw for a missing file; that case falls through to
    // the open below, which reports it. Directories are asked for first because some systems let
    // one be opened as a stream.
    if (std::filesystem::is_directory(file, ec)) throw ReadError(io::escapedName(name), "is a directory, not " + what);
    // Cleared so that the message below cannot carry the error of an earlier, unrelated call.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ReadError(io::escapedName(name), what + " cannot be opened" + errnoInParentheses());
    }
    const std::string text = io::readAtMost(in, limit);
    // bad() is a failure of the reading itself; reaching the end of the file does not set it.
    if (in.bad()) throw ReadError(io::escapedName(name), what + " cannot be read");
    if (text.size() > limit) throw ReadError(io::escapedName(name), "is larger than " + std::to_string(limit / 1048576) + " MiB");
    return text;
}

EmassFile loadEmassFile(const std::filesystem::path& file) {
    return readEmassFile(readWholeTextFile(file, "the result table"), file.string());
}

}  // namespace emass::analysis

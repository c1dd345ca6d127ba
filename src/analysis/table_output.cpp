/*
 * Renders a table of optional numbers and labels as JSON, CSV or aligned text. writeTable chooses
 * the layout and asks formatCell for each cell, and formatCell hands numbers and missing labels to
 * formatNumber, so a hole is written the same way whatever its column holds. Nothing is kept
 * between calls, but the parts of the table must agree: decimals and each row need an entry for
 * each column name.
 */
#include "analysis/table_output.hpp"

#include "io/message_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace emass::analysis {

std::string formatNumber(const std::optional<double>& v, int decimals, OutputFormat format) {
    // Infinities and NaN count as missing, because JSON has no literal for them.
    if (!v || !std::isfinite(*v)) {
        return format == OutputFormat::json ? "null" : format == OutputFormat::csv ? "" : "-";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
    std::string s = buf;
    // At 4 decimals -0.00001 prints as "-0.0000", which has no character outside "-0.", and loses
    // its sign; -0.0001 has a 1 and keeps it.
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.0000"
    return s;
}

std::string formatCell(const OutputTable& t, std::size_t r, std::size_t c, OutputFormat format) {
    // A number column returns here without touching t.text, which may therefore be empty in a
    // table without labels.
    if (t.decimals[c] != kTextColumn) return formatNumber(t.rows[r][c], t.decimals[c], format);
    // at() throws std::out_of_range when a table declares a text column but has no text for the
    // row.
    const std::optional<std::string>& s = t.text.at(r).at(c);
    if (!s || s->empty()) return formatNumber(std::nullopt, 0, format);
    if (format == OutputFormat::json) return jsonString(*s);
    if (format == OutputFormat::csv && s->find_first_of(",\"") != std::string::npos) {
        std::string quoted = "\"";
        // An inner quote is doubled, as CSV readers expect: a"b becomes "a""b".
        for (const char ch : *s) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return quoted + "\"";
    }
    return *s;
}

void writeTable(std::ostream& out, const OutputTable& t, OutputFormat format) {
    const std::size_t n = t.columns.size();
    if (format == OutputFormat::json) {
        using Layout = io::text::JsonWriter::Layout;
        io::text::JsonWriter j;
        j.beginObject(Layout::Listed);
        j.key("notes").beginArray(Layout::Listed);
        for (const std::string& note : t.notes) j.string(note);
        j.end();
        j.key("columns").beginArray(Layout::Inline);
        for (const std::string& c : t.columns) j.string(c);
        j.end();
        j.key("rows").beginArray(Layout::Listed);
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            j.beginObject(Layout::Inline);
            for (std::size_t c = 0; c < n; ++c) j.key(t.columns[c]).value(formatCell(t, r, c, format));
            j.end();
        }
        j.end();
        j.end();
        out << j.text();
        return;
    }
    if (format == OutputFormat::csv) {
        // The names come first, so that numpy.genfromtxt(names=True), which
        // takes the first line for them, and pandas.read_csv(comment="#")
        // both read the file as it stands; the notes follow as # lines.
        for (std::size_t c = 0; c < n; ++c) out << (c ? "," : "") << t.columns[c];
        out << '\n';
        for (const std::string& note : t.notes) out << "# " << io::controlsEscaped(note) << '\n';
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            for (std::size_t c = 0; c < n; ++c) out << (c ? "," : "") << formatCell(t, r, c, format);
            out << '\n';
        }
        return;
    }
    for (const std::string& note : t.notes) out << "# " << io::controlsEscaped(note) << '\n';
    // The cells are formatted once and kept, since the widths are known only after the last row.
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> width(n);
    // Starting from the length of the name and only growing keeps the unsigned subtraction in
    // line() from going below zero.
    for (std::size_t c = 0; c < n; ++c) width[c] = t.columns[c].size();
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        cells.emplace_back();
        for (std::size_t c = 0; c < n; ++c) {
            cells.back().push_back(formatCell(t, r, c, format));
            width[c] = std::max(width[c], cells.back().back().size());
        }
    }
    auto line = [&](const std::vector<std::string>& v) {
        std::string s;
        for (std::size_t c = 0; c < n; ++c) {
            s += c ? "  " : "";
            s += std::string(width[c] - v[c].size(), ' ') + v[c];
        }
        out << s << '\n';
    };
    line(t.columns);
    for (const auto& row : cells) line(row);
}

}  // namespace emass::analysis

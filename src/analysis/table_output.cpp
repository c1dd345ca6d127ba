#include "analysis/table_output.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace emass::analysis {

std::string formatNumber(const std::optional<double>& v, int decimals, OutputFormat format) {
    if (!v || !std::isfinite(*v)) {
        return format == OutputFormat::json ? "null" : format == OutputFormat::csv ? "" : "-";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
    std::string s = buf;
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.0000"
    return s;
}

void writeTable(std::ostream& out, const OutputTable& t, OutputFormat format) {
    const std::size_t n = t.columns.size();
    if (format == OutputFormat::json) {
        out << "{\n  \"notes\": [";
        for (std::size_t i = 0; i < t.notes.size(); ++i) out << (i ? ",\n    " : "\n    ") << jsonString(t.notes[i]);
        out << (t.notes.empty() ? "],\n" : "\n  ],\n");
        out << "  \"columns\": [";
        for (std::size_t c = 0; c < n; ++c) out << (c ? ", " : "") << jsonString(t.columns[c]);
        out << "],\n  \"rows\": [";
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            out << (r ? ",\n    {" : "\n    {");
            for (std::size_t c = 0; c < n; ++c) {
                out << (c ? ", " : "") << jsonString(t.columns[c]) << ": "
                    << formatNumber(t.rows[r][c], t.decimals[c], format);
            }
            out << "}";
        }
        out << (t.rows.empty() ? "]\n}\n" : "\n  ]\n}\n");
        return;
    }
    if (format == OutputFormat::csv) {
        // The names come first, so that numpy.genfromtxt(names=True), which
        // takes the first line for them, and pandas.read_csv(comment="#")
        // both read the file as it stands; the notes follow as # lines.
        for (std::size_t c = 0; c < n; ++c) out << (c ? "," : "") << t.columns[c];
        out << '\n';
        for (const std::string& note : t.notes) out << "# " << note << '\n';
        for (const auto& row : t.rows) {
            for (std::size_t c = 0; c < n; ++c) out << (c ? "," : "") << formatNumber(row[c], t.decimals[c], format);
            out << '\n';
        }
        return;
    }
    for (const std::string& note : t.notes) out << "# " << note << '\n';
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> width(n);
    for (std::size_t c = 0; c < n; ++c) width[c] = t.columns[c].size();
    for (const auto& row : t.rows) {
        cells.emplace_back();
        for (std::size_t c = 0; c < n; ++c) {
            cells.back().push_back(formatNumber(row[c], t.decimals[c], format));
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

#include "correction/corrected_table.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "program/mass_table.hpp"

namespace emass::correction {
namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

}  // namespace

bool isCorrectedTable(const std::string& text) { return text.rfind(kCorrectedTableHeader, 0) == 0; }

CorrectedTable readCorrectedTable(const std::string& text, const std::string& name) {
    if (!isCorrectedTable(text)) {
        throw ReadError(name + ":1", std::string("not a corrected table of emass correct --csv (its first line starts "
                                                 "with ") + kCorrectedTableHeader + ")");
    }
    CorrectedTable t;
    t.rows.name = name;
    t.rows.setLabel = "corrected";
    std::vector<std::string> names;
    std::size_t start = 0;
    long long line = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string s = text.substr(start, end - start);
        start = end + 1;
        ++line;
        if (!s.empty() && s.back() == '\r') s.pop_back();
        if (line == 1) {
            names = fields(s);
            continue;
        }
        if (s.empty()) continue;
        const std::vector<std::string> v = fields(s);
        const std::string where = name + ":" + std::to_string(line);
        if (v.size() != names.size()) {
            throw ReadError(where, "the row holds " + std::to_string(v.size()) + " values, the header names " +
                                       std::to_string(names.size()));
        }
        const auto value = [&](std::size_t i) -> std::optional<double> {
            if (v[i].empty()) return std::nullopt;
            char* stop = nullptr;
            const double x = std::strtod(v[i].c_str(), &stop);
            if (*stop != '\0' || !std::isfinite(x)) {
                throw ReadError(where, names[i] + " is not a number: \"" + v[i] + "\"");
            }
            return x;
        };
        const auto required = [&](std::size_t i) {
            const std::optional<double> x = value(i);
            if (!x) throw ReadError(where, names[i] + " is missing");
            return *x;
        };
        // The columns of kCorrectedTableHeader, in its order.
        analysis::EmassRow r;
        r.A = static_cast<long long>(required(0));
        r.Z = static_cast<long long>(required(1));
        r.line = line;
        r.beta[0] = value(3);
        const double mth = required(6);
        r.Mth = mth;
        r.Eth = experimentalEnergy(static_cast<double>(r.A), static_cast<double>(r.Z), mth);
        if (const auto mexp = value(7)) {
            r.Mexp = *mexp;
            r.Eexp = experimentalEnergy(static_cast<double>(r.A), static_cast<double>(r.Z), *mexp);
        }
        if (!t.corrected.emplace(std::make_pair(r.Z, r.N()), required(9)).second) {
            throw ReadError(where, "the nucleus A = " + std::to_string(r.A) + ", Z = " + std::to_string(r.Z) +
                                       " stands twice");
        }
        t.rows.rows.push_back(r);
    }
    return t;
}

}  // namespace emass::correction

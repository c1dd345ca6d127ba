/*
 * Writes the results of a run, one row per nucleus under a description of its parameters, reads
 * them back, and checks them against the energy formula. Writer and parser share the table
 * kDetailsColumns; the parser finds columns by name, so a file may hold them in another order.
 * parseDetails goes through the lines once, from description to column names to rows, and `where`
 * is empty until the names are read. worstPartsMismatch then forms the energies anew from the rows
 * and reports the largest deviation.
 */
#include "fit/details_file.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/build_info.hpp"
#include "core/errors.hpp"
#include "energy/total_energy.hpp"
#include "io/text.hpp"

namespace emass::fit {
namespace {

using io::text::full;
using io::text::number;
using io::text::shown;
using io::text::words;

// The last word is the format version; parseDetails compares the words separately, so both places
// must agree.
constexpr std::string_view kMagic = "emass details 1";
constexpr std::size_t kColumnCount = std::size(kDetailsColumns);

// A parameter's value as the description writes it: a real to the last bit,
// an integer as it is.
std::string described(double v) { return full(v); }
// Overload resolution picks this one for the integer parameters, so the single generic lambda in
// detailsHeader serves both types.
std::string described(int v) { return std::to_string(v); }

// False for NaN, which differs from itself, but true for infinities and huge values, so callers
// add a range test before they cast.
bool isWhole(double v) { return v == std::trunc(v); }

// The deviation relative to the formed value, or the absolute one where that value is below 1 in
// size. Recorded -1001 against formed -1000 gives 0.001, and 0.5 against 0.25 gives 0.25 rather
// than 1. NaN on either side gives NaN.
double relativeDifference(double recorded, double formed) {
    // Needed for equal infinities too, whose difference would be NaN.
    if (recorded == formed) return 0.0;
    return std::abs(recorded - formed) / std::max(1.0, std::abs(formed));
}

}  // namespace

// `setLabel` must be a single word, because parseDetails refuses a set line with more words or
// none.
std::string detailsHeader(std::string_view setLabel, int NDIM, const ModelParameters& p,
                          const PairingSettings& pairing) {
    std::string s = "# " + std::string(kMagic) + "\n";
    s += "# set " + std::string(setLabel) + "\n";
    s += "# NDIM " + std::to_string(NDIM) + "\n";
    forEachParameter(p, [&](const ParameterField& f, const auto& v) {
        s += "# " + std::string(f.name) + " " + described(v) + "\n";
    });
    // Left out when pairing is off; the parser then keeps the defaults of PairingSettings.
    if (pairing.enabled()) {
        s += "# pairing " + std::string(pairingMethodName(pairing.method)) + "\n";
        s += "# pairing-gap " + full(pairing.gapConstant) + "\n";
    }
    s += detailsProvenance();
    // The same walk through kDetailsColumns as in detailsRow, so each name stands over its value.
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (i > 0) s += ' ';
        s += kDetailsColumns[i].name;
    }
    s += '\n';
    return s;
}

std::string detailsRow(const NucleusDetails& d) {
    std::string s;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (i > 0) s += ' ';
        // A and Z are whole numbers: written as integers.
        const double v = d.*kDetailsColumns[i].member;
        // Relies on A and Z being the first two entries of kDetailsColumns. The cast would drop a
        // fraction, and a new column put before them would lose its decimals.
        s += i < 2 ? std::to_string(static_cast<long long>(v)) : full(v);
    }
    s += '\n';
    return s;
}

// The first fault found throws, so a caller gets a complete table or none.
DetailsTable parseDetails(std::string_view content, const std::string& source) {
    DetailsTable table;
    std::set<std::string_view> seenFields;
    std::optional<std::array<int, kColumnCount>> where;  // the position of each column in a row
    std::size_t width = 0;
    std::set<std::pair<double, double>> nuclei;
    bool sawMagic = false, sawLabel = false, sawNDIM = false;

    for (const io::text::Line& l : io::text::lines(content)) {
        const std::string_view line = l.text;
        const auto fail = [&](const std::string& message) {
            throw ReadError(source, "line " + std::to_string(l.number) + ": " + message);
        };
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;

        if (w.front() == "#" || w.front().front() == '#') {
            // The parameters were checked as a complete set when the column names came, so none
            // may change after that.
            if (where) fail("a description line after the column names");
            std::vector<std::string_view> d = w;
            if (d.front() == "#") d.erase(d.begin());
            else d.front().remove_prefix(1);
            if (!sawMagic) {
                if (d.size() != 3 || d[0] != "emass" || d[1] != "details") {
                    fail("not a details file of emass (it starts with \"# " + std::string(kMagic) + "\")");
                }
                if (d[2] != "1") fail("details of version " + shown(d[2]) + " cannot be read (only version 1)");
                sawMagic = true;
                continue;
            }
            if (d.empty()) continue;
            // The build that wrote the file, for provenance only.
            if (d[0] == "version" || d[0] == "commit") {
                if (d.size() != 2) fail("the " + std::string(d[0]) + " line is \"# " + std::string(d[0]) + " VALUE\"");
                continue;
            }
            if (d[0] == "set") {
                if (d.size() != 2) fail("the set line is \"# set LABEL\"");
                table.setLabel = std::string(d[1]);
                sawLabel = true;
                continue;
            }
            if (d.size() != 2) fail("a description is \"# name value\", not " + shown(line));
            if (d[0] == "pairing") {
                // Taken before the conversion to a number below, since its value is a word.
                const std::optional<PairingMethod> m = pairingMethodNamed(d[1]);
                if (!m) fail("pairing = " + shown(d[1]) + " is not bcs, lipkin-nogami or none");
                table.pairing.method = *m;
                continue;
            }
            // Not tested at once, because pairing-gap reports a bad value in its own words.
            const std::optional<double> v = number(d[1]);
            if (d[0] == "pairing-gap") {
                // Written as a negated comparison so that NaN would be refused as well.
                if (!v || !(*v > 0.0)) fail("pairing-gap = " + shown(d[1]) + " is not a number above 0");
                table.pairing.gapConstant = *v;
                continue;
            }
            if (!v) fail(std::string(d[0]) + " = " + shown(d[1]) + " is not a number");
            if (d[0] == "NDIM") {
                // The same range that mapShape accepts for the number of shape components.
                if (*v < 1 || *v > 4 || !isWhole(*v)) fail("NDIM = " + shown(d[1]) + " is not one of 1, 2, 3, 4");
                table.NDIM = static_cast<int>(*v);
                sawNDIM = true;
                continue;
            }
            const ParameterField* field = findParameter(d[0]);
            if (field == nullptr) fail("unknown description " + shown(d[0]));
            // The set keeps the name from the field table, which the search for missing parameters
            // looks up later.
            if (!seenFields.insert(field->name).second) fail(std::string(d[0]) + " is given twice");
            // A field points to either an integer or a real member, and a null integer pointer
            // means a real one. The bound keeps the cast within int, and a value such as 2.5 is
            // refused rather than truncated.
            if (field->integer != nullptr) {
                if (!isWhole(*v) || std::abs(*v) > 2147483647.0) {
                    fail(std::string(field->name) + " = " + shown(d[1]) + " is not an integer");
                }
                table.params.*field->integer = static_cast<int>(*v);
            } else {
                table.params.*field->real = *v;
            }
            continue;
        }

        if (!sawMagic) fail("not a details file of emass (it starts with \"# " + std::string(kMagic) + "\")");
        if (!where) {
            // The column names.
            if (!sawLabel || !sawNDIM || seenFields.size() != kModelParameterCount) {
                // seenFields holds known names only, each once, so a count other than
                // kModelParameterCount means that some are missing. Pairing is not asked for, as
                // the header omits it when it is off.
                std::string missing;
                if (!sawLabel) missing += " set";
                if (!sawNDIM) missing += " NDIM";
                for (const ParameterField& f : kModelParameterFields) {
                    if (!seenFields.count(f.name)) (missing += ' ') += std::string(f.name);
                }
                fail("the description of the run lacks" + missing);
            }
            // The set as strictly as INPUT.KR: one the run would refuse
            // cannot have computed these rows.
            if (const std::string why = unusableParameter(table.params, [](double v) { return full(v); });
                !why.empty()) {
                fail(why);
            }
            std::array<int, kColumnCount> at;
            // For each entry of kDetailsColumns, the position of its value in a row, with -1 for
            // not found yet. In a file whose columns begin "Z A", A gets 1 and Z gets 0.
            at.fill(-1);
            for (std::size_t k = 0; k < w.size(); ++k) {
                // One past the last column stands for no match.
                std::size_t c = kColumnCount;
                for (std::size_t i = 0; i < kColumnCount; ++i) {
                    if (kDetailsColumns[i].name == w[k]) c = i;
                }
                if (c == kColumnCount) fail("unknown column " + shown(w[k]));
                if (at[c] >= 0) fail("the column " + std::string(w[k]) + " stands twice");
                at[c] = static_cast<int>(k);
            }
            // Unknown and repeated names were refused above, so a line with none missing holds
            // exactly kColumnCount names, in whatever order.
            std::string missing;
            for (std::size_t i = 0; i < kColumnCount; ++i) {
                if (at[i] < 0) (missing += ' ') += std::string(kDetailsColumns[i].name);
            }
            if (!missing.empty()) fail("the columns lack" + missing);
            where = at;
            width = w.size();
            continue;
        }

        // Every row the program writes ends in a line end: a last line
        // without one was cut while it was written, perhaps inside a value.
        if (!l.ended) fail("the row is cut (the file ends inside it)");
        // Must pass before the values are picked out, since the positions in `where` are valid
        // only for a row of this width.
        if (w.size() != width) {
            fail(std::to_string(w.size()) + " values where the columns are " + std::to_string(width) +
                 " (a damaged or cut row)");
        }
        NucleusDetails d;
        for (std::size_t i = 0; i < kColumnCount; ++i) {
            const std::string_view token = w[static_cast<std::size_t>((*where)[i])];
            const std::optional<double> v = number(token);
            if (!v) fail(std::string(kDetailsColumns[i].name) + " = " + shown(token) + " is not a finite number");
            d.*kDetailsColumns[i].member = *v;
        }
        // With Z at least 1 and A above Z, the divisions by A and by powers of A and Z in
        // energyFromParts have nonzero divisors. A = 1, Z = 1 is refused, as it has no neutron.
        if (!isWhole(d.A) || !isWhole(d.Z) || d.Z < 1 || d.A <= d.Z || d.A > 100000) {
            fail("A = " + full(d.A) + ", Z = " + full(d.Z) + " is not a nucleus");
        }
        // Both are whole by now, so comparing them exactly as doubles is reliable.
        if (!nuclei.insert({d.A, d.Z}).second) {
            fail("the nucleus A = " + full(d.A) + ", Z = " + full(d.Z) + " stands twice");
        }
        table.rows.push_back(d);
    }
    if (!sawMagic) throw ReadError(source, "is empty, not a details file of emass");
    // Column names without any row are accepted and give an empty `rows`.
    if (!where) throw ReadError(source, "ends before its column names");
    return table;
}

// Both lines end in a line end, so detailsHeader can put them between the parameters and the
// column names.
std::string detailsProvenance() {
    return "# version " + std::string(programVersion()) + "\n# commit " + programCommit() + "\n";
}

DetailsTable readDetailsFile(const std::string& path) {
    return parseDetails(io::text::wholeFile(path, "the details file"), path);
}

// S and M are taken from the rows as recorded, so this tests the arithmetic from the shell
// corrections to the energy, not the corrections themselves. `p` is separate from table.params, so
// the rows can be held against another set. An empty table returns the default PartsMismatch.
PartsMismatch worstPartsMismatch(const DetailsTable& table, const ModelParameters& p) {
    PartsMismatch worst;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const NucleusDetails& d = table.rows[i];
        const EnergyEvaluation e = energyFromParts(p, d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.S, d.M);
        const std::pair<const char*, double> checks[] = {{"ELD", relativeDifference(d.ELD, e.ELD)},
                                                         {"deformation", relativeDifference(d.deformation, e.stiffness)},
                                                         {"Esh", relativeDifference(d.Esh, e.Esh)},
                                                         {"Eth", relativeDifference(d.Eth, e.energy)}};
        for (const auto& [name, diff] : checks) {
            // NaN compares false with everything, so it needs the second test to count as worst.
            // Once held, nothing replaces it: 0.1, NaN, 0.3 ends with NaN. Among equal differences
            // the earliest row and quantity stay.
            if (diff > worst.worst || (std::isnan(diff) && !std::isnan(worst.worst))) {
                worst = {diff, i, name};
            }
        }
    }
    return worst;
}

}  // namespace emass::fit

/*
 * Turns a result file and a trained correction into the table of corrected masses, and reads the
 * CSV of such a table back. Building runs from the computed rows to a list of distinct nuclei,
 * then to the pairs of nuclei the derived quantities compare, then to one prediction for all of
 * them, from which the columns are filled. The nuclei, their source rows and the predicted means,
 * variances and distances share one index, so their order must not change in between. The reader
 * finds values by column position, so its indices, the header constant and the builder's first
 * eleven columns have to change together.
 */
#include "correction/corrected_table.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "core/model_constants.hpp"
#include "program/mass_table.hpp"

namespace emass::correction {
namespace {

using analysis::EmassFile;
using analysis::EmassRow;
using analysis::MassExcesses;
using analysis::OutputTable;
using ZN = std::pair<long long, long long>;


// Cuts at every comma and keeps empty pieces, so "8,,16" gives "8", "" and "16", and an empty line
// gives one empty field. Quotes have no special meaning.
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

OutputTable correctedTable(const EmassFile& file, const Correction& c, const MassExcesses& experiment,
                           const std::string& experimentSource, Workers* workers) {
    using analysis::kQuantities;
    using analysis::Quantity;
    OutputTable t;
    t.notes = {
        "emass correct: masses corrected by a Gaussian process of the residuals Mexp - Mth over (Z, N), MeV",
        file.name + ": set " + file.setLabel + ", NDIM " + std::to_string(file.NDIM),
        "trained on " + std::to_string(c.nuclei.size()) + " nuclei of " + c.tableName +
            (c.estimates ? " (estimates included)" : " (measured masses only)") + ", " + classesName(c.classes) +
            " process(es)",
        std::string("M_th = ") + kTheoryMassFormula +
            "; M_correction = the predicted Mexp - M_th; M_corrected = M_th + "
            "M_correction; M_corrected_err = one standard deviation of the true mass about M_corrected (field, noise "
        "and the distance term)",
        "distance: to the nearest training nucleus, sqrt(dZ^2 + dN^2); trained: 1 for a training nucleus",
        "_corrected quantities from the corrected masses, their _err from the joint covariance of the two nuclei",
        "experiment (_exp): " + experimentSource,
    };
    for (Quantity q : kQuantities) t.notes.push_back(analysis::quantityFormula(q));
    // These eleven names are those of kCorrectedTableHeader in the same order; isCorrectedTable
    // compares the text with them, and readCorrectedTable takes values by their positions.
    t.columns = {"A", "Z", "N", "Beta2", "trained", "distance", "M_th", "M_exp", "M_correction", "M_corrected",
                 "M_corrected_err"};
    // One entry per column, in step with t.columns; the loop below extends both lists together.
    t.decimals = {0, 0, 0, 4, 0, 4, 6, 6, 6, 6, 6};
    for (Quantity q : kQuantities) {
        for (const char* side : {"_th", "_exp", "_corrected", "_corrected_err"}) {
            t.columns.push_back(std::string(analysis::quantityName(q)) + side);
            t.decimals.push_back(6);
        }
    }
    // The computed nuclei, each once, in the file's order.
    std::vector<const EmassRow*> rows;
    // Maps (Z, N) to the position in nuclei and rows, which is also the position in the
    // prediction's results.
    std::map<ZN, std::size_t> index;
    std::vector<ZN> nuclei;
    for (const EmassRow& r : file.rows) {
        // Of several computed rows for one nucleus the first is kept, so a nucleus enters the
        // prediction once.
        if (!r.computed() || index.count({r.Z, r.N()})) continue;
        index[{r.Z, r.N()}] = nuclei.size();
        nuclei.push_back({r.Z, r.N()});
        rows.push_back(&r);
    }
    // The partner of every quantity: (Z, N) minus this offset.
    const auto partner = [](Quantity q) -> ZN {
        // The offset is subtracted, so a negative number moves up: for QbetaMinus, Z = 50, N = 82
        // has the partner Z = 51, N = 81.
        switch (q) {
        case Quantity::S1n: return {0, 1};
        case Quantity::S2n: return {0, 2};
        case Quantity::S1p: return {1, 0};
        case Quantity::S2p: return {2, 0};
        case Quantity::Qalpha: return {2, 2};
        case Quantity::QbetaMinus: return {-1, 1};
        case Quantity::QEC: return {1, -1};
        }
        return {0, 0};
    };
    // Positions here are the positions in p.pairCovariance; pairIndex finds them again when the
    // errors are computed.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> pairIndex;
    for (std::size_t i = 0; i < nuclei.size(); ++i) {
        for (Quantity q : kQuantities) {
            const ZN off = partner(q);
            const auto it = index.find({nuclei[i].first - off.first, nuclei[i].second - off.second});
            // A partner that was not computed gives no pair; the error of that quantity stays
            // empty in the row.
            if (it == index.end()) continue;
            pairIndex[{i, it->second}] = pairs.size();
            pairs.push_back({i, it->second});
        }
    }
    const CorrectionModel model(c, workers);
    // One call covers single nuclei and pairs, because the error of a difference needs the
    // covariance of its two masses and not only their variances.
    const CorrectionModel::Prediction p = model.predict(nuclei, pairs);
    MassExcesses theory, corrected;
    for (std::size_t i = 0; i < nuclei.size(); ++i) {
        const double mth = analysis::theoryMassExcess(*rows[i]);
        theory[nuclei[i]] = mth;
        // The mean is the predicted Mexp - Mth, hence added to the theory mass.
        corrected[nuclei[i]] = mth + p.mean[i];
    }
    const auto find = [](const MassExcesses& m, const ZN& zn) -> std::optional<double> {
        const auto it = m.find(zn);
        if (it == m.end()) return std::nullopt;
        return it->second;
    };
    for (std::size_t i = 0; i < nuclei.size(); ++i) {
        const EmassRow& r = *rows[i];
        const auto [Z, N] = nuclei[i];
        // The order follows t.columns. The trained flag is derived from the distance, which is
        // exactly 0 when the nucleus itself is in the training set.
        std::vector<std::optional<double>> row = {
            static_cast<double>(r.A), static_cast<double>(Z), static_cast<double>(N), r.beta[0],
            p.distance[i] == 0.0 ? 1.0 : 0.0, p.distance[i], theory[nuclei[i]], find(experiment, nuclei[i]),
            p.mean[i], corrected[nuclei[i]], std::sqrt(p.variance[i])};
        for (Quantity q : kQuantities) {
            const ZN off = partner(q);
            std::optional<double> err;
            if (const auto jt = index.find({Z - off.first, N - off.second}); jt != index.end()) {
                // The key exists whenever the partner is in index, since the loop that filled
                // pairs used the same offsets and the same test.
                const std::size_t pair = pairIndex.at({i, jt->second});
                // Variance of a difference of two correlated masses: 0.09 + 0.16 - 2 * 0.08 = 0.09
                // gives an error of 0.3 MeV. Rounding can leave a tiny negative sum for strongly
                // correlated neighbours, and the max keeps the root from becoming NaN.
                err = std::sqrt(std::max(0.0, p.variance[i] + p.variance[jt->second] - 2.0 * p.pairCovariance[pair]));
            }
            // Same order as the four suffixes in the column loop: _th, _exp, _corrected,
            // _corrected_err.
            row.insert(row.end(), {analysis::derivedQuantity(q, theory, Z, N),
                                   analysis::derivedQuantity(q, experiment, Z, N),
                                   analysis::derivedQuantity(q, corrected, Z, N), err});
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// Only the start of the text is compared, so the columns of the derived quantities may follow the
// fixed ones.
bool isCorrectedTable(const std::string& text) { return text.rfind(kCorrectedTableHeader, 0) == 0; }

// Reads line by line: the first line gives the names, and every later non-empty line must have as
// many fields. Failures are thrown as ReadError with the file name and line.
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
        // A last line without a newline is still read; start then passes the end of the text and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string s = text.substr(start, end - start);
        start = end + 1;
        ++line;
        if (!s.empty() && s.back() == '\r') s.pop_back();
        if (line == 1) {
            names = fields(s);
            continue;
        }
        // Blank lines are skipped after being counted, so the reported line numbers match the
        // file.
        if (s.empty()) continue;
        const std::vector<std::string> v = fields(s);
        const std::string where = name + ":" + std::to_string(line);
        // The checked header has at least eleven names, so with equal counts the fixed column
        // indices below are in range.
        if (v.size() != names.size()) {
            throw ReadError(where, "the row holds " + std::to_string(v.size()) + " values, the header names " +
                                       std::to_string(names.size()));
        }
        // An empty field means a missing value, not an error. Otherwise strtod must consume the
        // whole field, so "1.5x" is refused, as are nan, inf and numbers that overflow to
        // infinity.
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
        // Columns 0, 1, 3, 6, 7 and 9 are used; the others, N among them, are not read, and N is
        // taken from r.N().
        r.A = static_cast<long long>(required(0));
        r.Z = static_cast<long long>(required(1));
        r.line = line;
        r.beta[0] = value(3);
        const double mth = required(6);
        r.Mth = mth;
        // The same conversion from mass excess to energy serves the theory and the experimental
        // mass.
        r.Eth = experimentalEnergy(static_cast<double>(r.A), static_cast<double>(r.Z), mth);
        if (const auto mexp = value(7)) {
            r.Mexp = *mexp;
            r.Eexp = experimentalEnergy(static_cast<double>(r.A), static_cast<double>(r.Z), *mexp);
        }
        // emplace inserts nothing when the nucleus is already there, so a repeated nucleus is an
        // error here, whereas correctedTable skips repeats.
        if (!t.corrected.emplace(std::make_pair(r.Z, r.N()), required(9)).second) {
            throw ReadError(where, "the nucleus A = " + std::to_string(r.A) + ", Z = " + std::to_string(r.Z) +
                                       " stands twice");
        }
        t.rows.rows.push_back(r);
    }
    return t;
}

}  // namespace emass::correction

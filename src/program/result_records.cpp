/*
 * Builds the text of the result table and of the console summary, and answers where each value
 * stands in a row so that files can be read back. Rows, widths and positions all derive from one
 * column table filtered by NDIM, and the fixed captions are compared with that table and with the
 * parameter fields while compiling, so a column cannot change without its caption. Writers collect
 * formats and values in two parallel lists and format them together; fields too narrow for their
 * value are reported in the returned record and do not stop the writing.
 */
#include "program/result_records.hpp"

#include <stdexcept>

namespace emass {
namespace {

using io::FieldFormat;
using io::FormatValue;
using io::freeFormRecord;

std::string text(std::string_view s) { return freeFormRecord({FormatValue(std::string(s))}); }

const char* const kRule54 = "======================================================";
const char* const kRule52 = "====================================================";

// The captions keep the spacing the files have always had; the build checks
// that they name the columns of the tables, in order.
constexpr std::string_view kParameterCaptions[2] = {"av,  as,  ac,  csym,  kappa,  apair,  g1,  g2,  c1 ",
                                                    "V0,  R0,  A0,  Xlam0,  ZCOUL, IMIRR  "};
// Indexed by NDIM - 1. NDIM 4 puts Beta3 between Beta2 and Beta4, so its caption is not the
// previous one with a name at the end.
constexpr std::string_view kColumnCaptions[4] = {
    "   A,   Z,    Beta2,     Esh,     Eexp,  \tEth,      Mexp,     Mth",
    "   A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth",
    "   A,   Z,   Beta2,   Beta4,   Beta6,   Esh,     Eexp,   Eth,   Mexp,   Mth",
    "  A,  Z,  Beta2,  Beta3,  Beta4,  Beta6,  Esh,     Eexp,   Eth,   Mexp,   Mth"};

// The array has room for all the parameters, but only the first `n` names, those of this line, are
// compared; the unused empty entries would make the match fail.
constexpr bool parameterCaptionNamesLine(int line) {
    std::array<std::string_view, kModelParameterCount> names{};
    std::size_t n = 0;
    for (const ParameterField& f : kModelParameterFields) {
        if (f.line() == line) names[n++] = f.name;
    }
    return captionNames(kParameterCaptions[line - 1], std::span(names.data(), n));
}
static_assert(parameterCaptionNamesLine(1) && parameterCaptionNamesLine(2),
              "the parameter captions of the header must name the parameters of kModelParameterFields");

// Same check for the table columns: for NDIM 2 the nine names A, Z, Beta2, Beta4, Esh, Eexp, Eth,
// Mexp, Mth must stand in the caption in this order.
constexpr bool columnCaptionNamesColumns(int NDIM) {
    std::array<std::string_view, kResultRowColumns.size()> names{};
    std::size_t n = 0;
    for (const RowColumn& c : kResultRowColumns) {
        if (inRowOf(c, NDIM)) names[n++] = c.format.name;
    }
    return captionNames(kColumnCaptions[NDIM - 1], std::span(names.data(), n));
}
static_assert(columnCaptionNamesColumns(1) && columnCaptionNamesColumns(2) && columnCaptionNamesColumns(3) &&
                  columnCaptionNamesColumns(4),
              "the column captions of EMASS.DAT must name the columns of kResultRowColumns");

// The formats of the parameters on the header's lines, in the order of
// kModelParameterFields: 6F9.4, 3F9.5, then 4F9.4, 2I6.
constexpr std::array<FieldFormat, kModelParameterCount> headerFormats() {
    std::array<FieldFormat, kModelParameterCount> formats{};
    for (std::size_t i = 0; i < kModelParameterCount; ++i) {
        const ParameterField& f = kModelParameterFields[i];
        const bool narrowDecimals = f.name == "g1" || f.name == "g2" || f.name == "c1";
        const bool whole = f.group == ParameterGroup::Coulomb || f.group == ParameterGroup::Mirror;
        formats[i] = whole ? FieldFormat{f.name, 6, -1} : FieldFormat{f.name, 9, narrowDecimals ? 5 : 4};
    }
    return formats;
}
constexpr std::array<FieldFormat, kModelParameterCount> kHeaderFormats = headerFormats();

// Writes `values` in `fields` after one blank; the fields that overflow are
// added to `record`.
void appendFields(Record& record, const std::vector<FieldFormat>& fields, const std::vector<FormatValue>& values) {
    // `fields` and `values` pair up by position. The formatter reports overflows as indices into
    // `fields`, which are turned into the formats themselves because the caller's list does not
    // outlive the call; earlier overflows in `record` are kept.
    io::FieldRecord r = io::formatFields(1, fields, values);
    record.text += r.text;
    for (std::size_t i : r.overflowed) record.overflowed.push_back(fields[i]);
}

void checkNDIM(int NDIM) {
    if (NDIM < 1 || NDIM > 4) throw std::invalid_argument("NDIM must be 1 to 4");
}

}  // namespace

std::string carriageReturnProblem(std::string_view text) {
    const std::size_t cr = text.find("\r\n");
    if (cr == std::string_view::npos) return std::string();
    long long line = 1;
    for (std::size_t i = 0; i < cr; ++i) line += text[i] == '\n' ? 1 : 0;
    return "line " + std::to_string(line) +
           " ends with a carriage return (CR LF line ends, as a file converted for another system has): emass "
           "writes and reads its result tables with a line feed alone; convert it back (dos2unix)";
}

// Filtering keeps the order of the table, on which the position functions and the row writers
// depend. An NDIM outside 1 to 4 throws here, and so in the functions that call this one.
std::vector<RowColumn> resultRowColumns(int NDIM) {
    checkNDIM(NDIM);
    std::vector<RowColumn> out;
    for (const RowColumn& c : kResultRowColumns) {
        if (inRowOf(c, NDIM)) out.push_back(c);
    }
    return out;
}

std::vector<std::string> rowColumnNames(int NDIM) {
    std::vector<std::string> names;
    for (const RowColumn& c : resultRowColumns(NDIM)) names.emplace_back(c.format.name);
    return names;
}

int betaSlot(int NDIM, int i) {
    int k = 0;
    for (const RowColumn& c : resultRowColumns(NDIM)) {
        // `k` advances on shape columns alone, because the test before it short-circuits.
        // Coefficient 1 is Beta4 (slot 2) for NDIM 2 or 3 but Beta3 (slot 1) for NDIM 4. A
        // negative `i`, or one of NDIM or more, matches nothing and ends in the throw.
        if (c.betaSlot >= 0 && k++ == i) return c.betaSlot;
    }
    throw std::out_of_range("NDIM " + std::to_string(NDIM) + " varies no coefficient " + std::to_string(i));
}

std::size_t resultRowLength(int NDIM) {
    // For NDIM 2 this gives 1 + 6 + 6 + 7 * 12 = 97.
    std::size_t length = kRowLeadingBlanks;
    for (const RowColumn& c : resultRowColumns(NDIM)) length += static_cast<std::size_t>(c.format.width);
    return length;
}

std::size_t resultRowColumn(int NDIM, RowValue value) {
    const std::vector<RowColumn> columns = resultRowColumns(NDIM);
    // The five values are the last columns, so the enumerators of RowValue must keep their order.
    // For Eth with NDIM 2, 9 - 5 + 2 = 6 columns come before it, and it starts at 1 + 6 + 6 + 4 *
    // 12 = 61.
    const std::size_t wanted = columns.size() - 5 + static_cast<std::size_t>(value);
    std::size_t at = kRowLeadingBlanks;
    for (std::size_t i = 0; i < wanted; ++i) at += static_cast<std::size_t>(columns[i].format.width);
    return at;
}

Record parameterHeader(std::string_view setLabel, const ModelParameters& p) {
    Record out;
    out.text = text(setLabel);
    out.text += text(kRule54);
    // Each pass writes a caption and then its values, and overflows of both lines gather in the
    // same record.
    for (int line = 1; line <= 2; ++line) {
        out.text += text(kParameterCaptions[line - 1]);
        std::vector<FieldFormat> fields;
        std::vector<FormatValue> values;
        for (std::size_t i = 0; i < kModelParameterCount; ++i) {
            if (kModelParameterFields[i].line() != line) continue;
            fields.push_back(kHeaderFormats[i]);
            values.emplace_back(parameterValue(p, kModelParameterFields[i]));
        }
        appendFields(out, fields, values);
    }
    return out;
}

std::string columnHeader(int NDIM) {
    std::string out = freeFormRecord({});
    // Unlike the row functions, this one does not throw for another NDIM.
    if (NDIM >= 1 && NDIM <= 4) out += text(kColumnCaptions[NDIM - 1]);
    out += freeFormRecord({});
    out += text(kRule54);
    return out;
}

Record resultRow(int NDIM, double A, double Z, const ShapeVector& bestShape, double bestEsh, double Eexp, double Eth,
                 double Mexp, double Mth) {
    std::vector<FieldFormat> fields;
    for (const RowColumn& c : resultRowColumns(NDIM)) fields.push_back(c.format);
    std::vector<FormatValue> v;
    v.reserve(fields.size());
    // The values must be added in the order of `fields`: A, Z, the shape, then the five results. A
    // and Z arrive as doubles and are truncated for their whole-number columns.
    v.emplace_back(truncatedForPrinting(A));
    v.emplace_back(truncatedForPrinting(Z));
    // The shape is taken by position, not by slot: bestShape[1] is printed under Beta4 for NDIM 2
    // and under Beta3 for NDIM 4.
    for (int i = 0; i < NDIM; ++i) v.emplace_back(bestShape[static_cast<std::size_t>(i)]);
    for (double x : {bestEsh, Eexp, Eth, Mexp, Mth}) v.emplace_back(x);
    Record out;
    appendFields(out, fields, v);
    return out;
}

Record nucleusSummary(int NDIM, double bestEnergy, double Eexp, double bestEsh, const ShapeVector& bestShape) {
    // The energies stand in another order here than in a table row, with Eth first and the shell
    // correction last.
    std::vector<FieldFormat> fields{{"Eth", 12, 4}, {"Eexp", 12, 4}, {"ESH", 12, 4}};
    std::vector<FormatValue> v{bestEnergy, Eexp, bestEsh};
    int i = 0;
    for (const RowColumn& c : resultRowColumns(NDIM)) {
        if (c.betaSlot < 0) continue;
        // Only the name comes from the table column; the narrower format is the summary's own. `i`
        // moves only past shape columns, so it stays the index of the varied coefficient.
        fields.push_back({c.format.name, 8, 3});
        v.emplace_back(bestShape[static_cast<std::size_t>(i++)]);
    }
    Record out;
    out.text = text(kRule52);
    out.text += text("Eth, Eexp, ESH, BETA = ");
    appendFields(out, fields, v);
    return out;
}

}  // namespace emass

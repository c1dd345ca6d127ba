#pragma once
// Reading a result table EMASS.DAT back: its set label, the NDIM of its
// column header (which decides the columns) and its rows, each value as
// printed. A nucleus absent from the mass table of the run has Eexp and Mexp
// both 0.0000: that is no measurement, and is read as "not measured". A row
// whose searches found no energy below 100 MeV (Eth printed as 100) holds no
// result and is read as "not computed". A field of asterisks (a value too
// large for its field) is read as missing.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program/compute_nucleus.hpp"
#include "program/result_records.hpp"

namespace emass::analysis {

struct EmassRow {
    long long A = 0, Z = 0;
    long long line = 0;  // in the file, from 1
    // beta2, beta3, beta4, beta6 (by RowColumn::betaSlot); the coefficients
    // the run did not vary are missing.
    std::array<std::optional<double>, kShapeColumnCount> beta;
    std::optional<double> Esh, Eexp, Eth, Mexp, Mth;
    bool measured() const { return Eexp && Mexp && !(*Eexp == 0.0 && *Mexp == 0.0); }
    bool computed() const { return Eth && *Eth < kNoEnergyYet; }
    long long N() const { return A - Z; }
};

struct EmassFile {
    std::string name;      // for messages
    std::string setLabel;  // KR, KR* or USER
    std::string header;    // the lines above the column header: the set and its values as printed
    int NDIM = 0;
    std::vector<EmassRow> rows;
    // Notes for standard error: fields that cannot be read, an incomplete
    // last row.
    std::vector<std::string> warnings;
};

// Reads the text of an EMASS.DAT. Throws ReadError naming the file and the
// line for a text that is not one (no column header, a row that is not of
// the header's layout).
EmassFile readEmassFile(const std::string& text, const std::string& name);

// Reads the file; a missing or unreadable file is a ReadError naming it.
EmassFile loadEmassFile(const std::filesystem::path& file);

// One table from the parts of a chart computed in several runs (several
// folders, say): the rows of every part, in the order given. Throws
// ReadError when a part is of another set (its header, with the values of
// the parameters as printed, differs from the first part's) or of another
// NDIM, or when a nucleus stands in two parts.
EmassFile mergeEmassFiles(const std::vector<EmassFile>& parts);

// The whole text of a file, or a ReadError naming it (at most `limit` bytes).
std::string readWholeTextFile(const std::filesystem::path& file, const std::string& what,
                              std::size_t limit = 256u * 1048576u);

}  // namespace emass::analysis

#pragma once
// The forms a mass table comes in, told apart by their content, and the
// reading of a whole table into its records.
//
// 1. The program's own records: one record a line, mass number A, proton
//    number Z and mass excess in MeV, separated by blanks or commas; what
//    follows the third value on its line is ignored. No header.
// 2. The fixed-width atomic-mass file of the atomic mass evaluations (the
//    2020 file mass.mas20 and the 2016 and 2012 editions): a header whose
//    `format` line states the Fortran layout of the records, then one record
//    per nuclide with N, Z, A, the element, and the mass excess in keV. A `#`
//    in place of the decimal point marks an estimated value, left out unless
//    estimates are asked for; a `*` marks a value that cannot be given (the
//    nuclide has no mass then).
// 3. "Z N M" tables of model collections: a header line whose first three
//    column names are Z, N and the mass excess (a name starting with M: M,
//    Mth, ME, ...), then one record a line of Z, N and the mass excess in MeV;
//    further columns are ignored. Lines starting with `#` are comments.
//
// Every record is checked when the table is read: values that are numbers
// and finite, A and Z (N) whole numbers with 0 <= Z <= A. A damaged record is
// a ReadError naming the table and the line.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace emass {

enum class MassTableForm { ownRecords, massEvaluation, zNM };

// A short name of the form, for messages and output headers.
const char* massTableFormName(MassTableForm form);

struct MassTableRecord {
    double A = 0.0, Z = 0.0;
    double massExcess = 0.0;  // MeV
    bool estimated = false;   // an estimate of the evaluation, not a measurement
    // The uncertainty of the mass excess (MeV), where the table gives one
    // (the evaluation files do).
    std::optional<double> uncertainty;
    long long line = 0;       // line of the table, from 1
};

struct MassTableContents {
    MassTableForm form = MassTableForm::ownRecords;
    std::vector<MassTableRecord> records;  // in the order of the table
    std::size_t estimatesLeftOut = 0;      // `#` values not taken
    std::size_t notCalculable = 0;         // `*` values (never taken)
};

// Reads a whole table. `name` is used in read errors; `estimates` takes the
// estimated values of an evaluation file as records (marked estimated).
// A table that holds no record at all is a read error.
MassTableContents readMassTableText(const std::string& text, const std::string& name, bool estimates);

}  // namespace emass

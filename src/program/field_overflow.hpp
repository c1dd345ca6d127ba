#pragma once
// Values too large for their printed field.
//
// A fixed-column field that a value does not fit is filled with asterisks,
// as the format prescribes, and stays so in the file; a reader of the table
// would only find that the column does not parse. The record writers
// (result_records, surface_scan) say which fields they filled so; these
// notes name each on standard error: the file, the nucleus and the column.
// A PES.DAT column is named once per nucleus, however many grid rows it
// spoils.
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "program/result_records.hpp"

namespace emass {

// The notes on the fields of `record` written as asterisks, one line each
// ("emass: <where>: Eth does not fit its 12 columns and is written as
// asterisks"); empty when every value fitted.
std::string overflowNotes(std::string_view where, const Record& record);

// The notes on the header of EMASS.DAT (its parameter lines).
std::string headerOverflowNotes(std::string_view setLabel, const ModelParameters& p);

// Writes the notes of a run to `errors` as they come, flushed, each note
// once for a nucleus.
class OverflowNotes {
public:
    explicit OverflowNotes(std::ostream& errors) : errors_(errors) {}
    // Notes (whole lines) of the nucleus being written.
    void write(std::string_view notes);
    // The nucleus is written: the next notes belong to the next nucleus.
    void nucleusEnds() { given_.clear(); }

private:
    std::ostream& errors_;
    std::set<std::string, std::less<>> given_;
};

}  // namespace emass

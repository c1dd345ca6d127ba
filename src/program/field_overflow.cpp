/*
 * Words one line for each field that a record lists as overflowed, and passes such lines to the
 * error stream without repeats. OverflowNotes::write compares whole lines, place and field name
 * included, with those in given_. That set lasts until nucleusEnds clears it.
 */
#include "program/field_overflow.hpp"

namespace emass {

std::string overflowNotes(std::string_view where, const Record& record) {
    std::string out;
    for (const io::FieldFormat& f : record.overflowed) {
        out += "emass: ";
        out += where;
        out += ": ";
        out += f.name;
        out += " does not fit its " + std::to_string(f.width) + " columns and is written as asterisks\n";
    }
    return out;
}

std::string headerOverflowNotes(std::string_view setLabel, const ModelParameters& p) {
    return overflowNotes("EMASS.DAT: the parameter line of the header", parameterHeader(setLabel, p));
}

void OverflowNotes::write(std::string_view notes) {
    bool wrote = false;
    while (!notes.empty()) {
        const std::size_t end = notes.find('\n');
        // The newline stays with its line, and a last line without one runs to the end, so every
        // pass shortens notes.
        const std::string_view line = notes.substr(0, end == std::string_view::npos ? notes.size() : end + 1);
        notes.remove_prefix(line.size());
        if (given_.insert(std::string(line)).second) {
            errors_ << line;
            wrote = true;
        }
    }
    if (wrote) errors_.flush();
}

}  // namespace emass

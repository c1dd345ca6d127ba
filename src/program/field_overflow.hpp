#pragma once
// Values too large for their printed field.
//
// A fixed-column field that a value does not fit is filled with asterisks,
// as the format prescribes, and stays so in the file; a reader of the table
// would only find that the column does not parse. OverflowWatch reads the
// texts written to EMASS.DAT, PES.DAT and the console, and names every such
// field on standard error: the file, the nucleus and the column. A PES.DAT
// column is named once per nucleus, however many grid rows it spoils.
#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emass {

// A field of a fixed-column record: its name and width.
struct RecordField {
    std::string name;
    std::size_t width;
};

// The names of the fields of `line` that are all asterisks; the fields
// follow one another from column `start` on.
std::vector<std::string> overflowedFields(std::string_view line, std::size_t start,
                                          const std::vector<RecordField>& fields);

class OverflowWatch {
public:
    // Notes go to `errors`; `NDIM` gives the layout of the rows.
    OverflowWatch(std::ostream& errors, int NDIM);

    // Text written to EMASS.DAT: the header's parameter lines and the rows
    // (whose nucleus is in their first columns).
    void resultText(std::string_view text);
    // Text written to PES.DAT: block headers name the nucleus of the rows
    // that follow.
    void surfaceText(std::string_view text);
    // Text written to the console: the summary of a nucleus, named by the
    // trace line before it or by nucleusStarts.
    void consoleText(std::string_view text);
    // The nucleus whose console text follows.
    void nucleusStarts(double A, double Z);

private:
    void note(const std::string& where, const std::string& column, std::size_t width);
    void lines(std::string_view text, std::string& pending, void (OverflowWatch::*onLine)(std::string_view));
    void resultLine(std::string_view line);
    void surfaceLine(std::string_view line);
    void consoleLine(std::string_view line);

    std::ostream& errors_;
    int NDIM_;
    std::string resultPending_, surfacePending_, consolePending_;  // a line not yet ended
    int headerValues_ = 0;       // 1 or 2: the next EMASS.DAT line is that parameter line
    std::string surfaceNucleus_;  // of the PES.DAT block being written
    std::set<std::string> surfaceNamed_;  // columns of that block already named
    std::string consoleNucleus_;  // of the latest trace line
    bool summaryNext_ = false;    // the next console line holds a summary's values
};

}  // namespace emass

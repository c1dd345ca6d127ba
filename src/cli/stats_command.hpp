#pragma once
// `emass stats EMASS.DAT ...`: the accuracy of a result table by region of
// the chart, against experiment, optionally split by a known table and side
// by side with other models' tables.
#include <ostream>
#include <string>
#include <vector>

namespace emass {

// The arguments after "stats". Returns the exit status: 0, 2 for a file that
// cannot be read, 4 when the output cannot be written, 64 for a bad command
// line.
int runStatsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

const char* statsUsageText();

}  // namespace emass

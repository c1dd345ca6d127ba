#pragma once
// `emass derive EMASS.DAT ...`: separation energies and Q-values of a result
// table, for the theory and for experiment, or its rows with named columns.
#include <ostream>
#include <string>
#include <vector>

namespace emass {

// The arguments after "derive". Returns the exit status: 0, 2 for a file
// that cannot be read, 4 when the output cannot be written, 64 for a bad
// command line.
int runDeriveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

const char* deriveUsageText();

}  // namespace emass

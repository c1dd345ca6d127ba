#pragma once
// `emass correct EMASS.DAT ...`: trains a learned correction of a set's
// masses against a mass table, applies a saved one, or validates it
// (correction/mass_correction.hpp does the statistics).
#include <ostream>
#include <string>
#include <vector>

namespace emass {

// The arguments after "correct". Returns the exit status: 0, 2 for a file
// that cannot be read or a correction that does not belong to the run, 4
// when the output cannot be written, 64 for a bad command line. With
// `errorsIsTerminal`, a training that lasts shows its progress on `err` in
// one line rewritten in place.
int runCorrectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool errorsIsTerminal = false);

const char* correctUsageText();

}  // namespace emass

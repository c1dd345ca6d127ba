#pragma once
// The correction file of `emass correct --save`: its text (the set and the
// table with their digests, the hyperparameters, the training nuclei, and
// the digest of all that), read back with every line checked, and the check
// that a correction belongs to the run it is applied to.
#include <string>

#include "analysis/emass_file.hpp"
#include "correction/correction_model.hpp"

namespace emass::correction {

// The SHA-256 of a text, in hexadecimal.
std::string textDigest(const std::string& text);
// The digest that identifies a result table's set: that of its header (the
// set's name and its values as printed).
std::string setDigest(const analysis::EmassFile& file);

// The text of a correction file, ending in the digest of what precedes it.
std::string correctionText(const Correction& c);
// Reads one back; a damaged file (a line that is not of the format, a
// digest that does not match) is a ReadError naming it and the line.
Correction readCorrection(const std::string& text, const std::string& name);
// Throws ReadError when the correction was not trained on this file's set
// (another set's digest, or a training nucleus whose Mth in the file differs
// from the Mth it was trained with).
void checkBelongs(const Correction& c, const std::string& correctionName, const analysis::EmassFile& file);

}  // namespace emass::correction

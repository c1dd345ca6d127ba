#pragma once
// What the analysis commands (derive, stats) share: the experimental masses
// they compare with and the warnings of the files they read.
#include <optional>
#include <ostream>
#include <string>

#include "analysis/derive.hpp"
#include "io/output_files.hpp"
#include "analysis/table_output.hpp"

namespace emass::cli {

// The experimental masses: the mass excesses of `reference` when given
// (estimates of an evaluation file only with `estimates`), otherwise the
// Mexp of the measured rows of the file.
analysis::Experiment experimentFor(const analysis::EmassFile& file, const std::optional<std::string>& reference,
                                   bool estimates);

// The warnings of a file read, one a line on `err`.
void reportWarnings(const analysis::EmassFile& file, std::ostream& err);

// The staged files of a command committed only once its standard output is
// written out (flushed): when it is lost (a full disk, /dev/full) they are
// not, `errors` says so after `prefix` ("emass fit"), and the command's
// boundary ends it with status 4. `names` lists them for that message.
void commitAfterOutput(std::ostream& out, io::StagedFiles& files, std::ostream& errors, const std::string& prefix,
                       const std::string& names);

}  // namespace emass::cli

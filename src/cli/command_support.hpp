#pragma once
// What the analysis commands (derive, stats) share: their option words, the
// experimental masses they compare with, and the way they end.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/derive.hpp"
#include "analysis/table_output.hpp"

namespace emass::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line of one positional file and options: "--name VALUE" or
// "--name=VALUE" for the valued ones, "--name" for flags; -h and --help ask
// for the usage text. An unknown option, a missing value, an option given
// twice (unless repeatable) is a UsageError.
struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> values;
    std::set<std::string> flags;
    bool help = false;

    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.count(name) > 0; }
};
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::set<std::string>& valued,
                             const std::set<std::string>& flags, const std::set<std::string>& repeatable = {});

// The experimental masses: the mass excesses of `reference` when given
// (estimates of an evaluation file only with `estimates`), otherwise the
// Mexp of the measured rows of the file.
analysis::Experiment experimentFor(const analysis::EmassFile& file, const std::optional<std::string>& reference,
                                   bool estimates);

// Runs `body`, turning its failures into the exit status and a message
// "emass TOOL: ..." on `err`: a usage error (64, followed by the usage text),
// a file that cannot be read (2), output that cannot be written (4).
int runAnalysisCommand(const char* tool, const char* usage, std::ostream& out, std::ostream& err,
                       const std::function<void()>& body);

// The warnings of a file read, one a line on `err`.
void reportWarnings(const analysis::EmassFile& file, std::ostream& err);

}  // namespace emass::cli

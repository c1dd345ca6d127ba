#pragma once
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "core/pairing_settings.hpp"

namespace emass {

// `emass levels ...`: the single-particle spectrum of one kind at one shape.
// argv[0] is "levels". Returns the process exit status.
int runLevelsTool(int argc, char** argv, std::ostream& out, std::ostream& err);

// The options of `emass levels`, as parsed.
struct LevelsOptions {
    int A = 0;
    int Z = 0;
    int kind = -1;
    std::string set = "KR";
    double beta[5] = {0.0, 0.0, 0.0, 0.0, 0.0};  // beta2 .. beta6
    std::optional<double> depth, radius, diffuseness, lambda;
    bool labels = false;  // --labels: the asymptotic and spherical labels of every level
    // --equilibrium: the shape is the nucleus's equilibrium, found by the
    // search of a run with the set; --from FILE: the shape of its row of
    // that EMASS.DAT.
    bool equilibrium = false;
    std::optional<std::string> from;
    PairingSettings pairing;  // --pairing, --pairing-gap: the pairing correction printed too
};

// An option of `emass levels` that is unknown, lacks its value or has a
// value the tool cannot use; the message says which.
using LevelsUsageError = cli::UsageError;

// Parses the arguments of `emass levels` (argv[0] is "levels") without
// computing anything. Returns nothing for --help; throws LevelsUsageError.
std::optional<LevelsOptions> parseLevelsOptions(int argc, const char* const* argv);

// The option table of `emass levels` and the options of a parsed line
// (cli::UsageError for values it cannot use).
const std::vector<cli::OptionSpec>& levelsOptionTable();
LevelsOptions levelsOptionsOf(const cli::ParsedLine& line);

}  // namespace emass

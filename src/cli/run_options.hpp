#pragma once
// The options of `emass run`: every answer of the dialogue as a command-line
// option, and the options that only change how the run is done (parallel
// jobs, console detail, resuming a stopped run).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/pairing_options.hpp"
#include "core/file_names.hpp"
#include "program/run_settings.hpp"

namespace emass {

// A command line `emass run` cannot use; the message says why.
using RunUsageError = cli::UsageError;

struct RunOptions {
    bool help = false;
    long long KEY = 0;                   // --set: 0 = KR, 1 = KR*, 2 = USER
    std::string inputKr = kUserParametersFile;  // --input-kr (set USER only)
    int NDIM = 0;                        // --ndim (set USER only; the sets KR and KR* fix it)
    bool pesScan = false;                // --pes
    double Zmin = 0.0, Zmax = 0.0;       // --z MIN:MAX, as the dialogue reads them
    std::optional<double> Amin, Amax;    // --a MIN:MAX, when Zmin equals Zmax
    std::string massTable = kMassTableFile;  // --reference (--mass-table)
    bool massTableGiven = false;         // --reference was given (else the default is looked for)
    bool estimates = false;              // --estimates: an evaluation file's estimated masses count
    std::string outputDir = ".";         // --output-dir: EMASS.DAT (and PES.DAT) go here
    int jobs = 0;                        // --jobs; 0 when not given: the number of cores
    bool quiet = false;                  // --quiet: no trace or search lines on the console
    bool resume = false;                 // --resume
    std::optional<std::string> details;  // --details FILE
    StartingShapeSet starts = StartingShapeSet::All;  // --starts
    PairingSettings pairing;             // --pairing, --pairing-gap
};



// Parses the arguments after `run`. Throws RunUsageError for an unknown
// option, a missing or malformed value, or a combination the run cannot use
// (checked as the dialogue checks its answers, before any file is touched).
// Values are taken as they stand: a path may start with '-' or hold any
// character.
RunOptions parseRunOptions(const std::vector<std::string>& args);

// The option table of `emass run`, and the options of a line parsed by it.
const std::vector<cli::OptionSpec>& runOptionTable();
RunOptions runOptionsOf(const cli::ParsedLine& line);

// The text of `emass run --help`.
const char* runUsageText();
// The line that follows a usage error.
const char* runUsageLine();

}  // namespace emass

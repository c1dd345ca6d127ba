#pragma once
// The one boundary of every command of emass (the dialogue's options, run,
// levels, derive, stats, fit, and any new one): the option parser, the
// format of usage errors, and the wrapper that turns the way a command ends
// into its exit status, standard output checked.
//
// A command describes its options in a table (OptionSpec) and its usage
// text; runCommand parses the arguments, answers --help and --version, runs
// the body and maps every failure to the documented statuses:
//   0 done, 2 an input could not be read, 3 a stop text ended the run,
//   4 a result file or standard output could not be written, 5 a fit was
//   refused, 64 a bad command line, 70 an internal failure, 75 another run
//   writes in the output folder.
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace emass::cli {

// A command line the command cannot use; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option: its documented spelling and the old spellings still taken
// (scripts use them), whether it takes a value, and whether it may be
// given more than once.
struct OptionSpec {
    std::string name;                  // "--output"
    std::vector<std::string> aliases;  // {"--output-dir"}
    bool valued = true;
    bool repeatable = false;
};

// A command line as parsed: every option under its documented name.
struct ParsedLine {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> values;  // valued options, in order
    std::map<std::string, std::string> spelled;  // option -> the spelling the user gave (for messages)
    bool help = false;
    bool version = false;

    bool has(const std::string& name) const { return values.count(name) > 0; }
    // The value of an option given once; nothing when it is not given.
    std::optional<std::string> value(const std::string& name) const;
    // Every value of a repeatable option.
    const std::vector<std::string>& all(const std::string& name) const;
    // The spelling the user gave for `name` (its documented name if none).
    std::string as(const std::string& name) const;
};

// Parses `args` by the table: "--opt VALUE" and "--opt=VALUE" both (a value
// is taken as it stands, even when it starts with '-'), "--flag", "--"
// ending the options (everything after it positional), -h/--help and
// --version. An unknown option, a missing or empty value, a value given to
// a flag and an option given twice (under any of its spellings, unless it
// is repeatable) are UsageErrors. A lone "-" is positional.
ParsedLine parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionSpec>& options);

// Numbers on the command line, one rule for every command: the free form of
// the dialogue's answers ([sign] digits [. digits] [E|D [sign] digits]), no
// hexadecimal, no inf or nan. UsageError naming `option` and the text.
double realOption(const std::string& option, std::string_view text);
// A whole number from `low` to `high` written as such a real ("208", "208.").
long long wholeOption(const std::string& option, std::string_view text, long long low, long long high);

// The version line of `emass --version`: the version and the commit the
// executable was built from.
std::string versionText();

// Runs one command: parses `args` by `options`, prints `usage` on --help
// and the version on --version (both to `out`), else runs `body`, and
// returns the exit status. A UsageError (from the parser or the body) is
// "emass TOOL: MESSAGE" on `err` followed by the synopsis of `usage` and a
// pointer to --help, status 64; the other failures are mapped as
// runWithExitStatus does (runtime/exit_status.hpp), with messages starting
// "emass TOOL: ". Standard output is checked for every command: a lost
// write is status 4. `body` returns the status of a command that ends
// without an exception (0, or 5 for a refused fit, ...).
int runCommand(const char* tool, const char* usage, const std::vector<OptionSpec>& options,
               const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<int(const ParsedLine&)>& body);

// The usage error of `tool` on `err`, status 64 (for a command line refused
// before runCommand, as the dialogue's options before a tool).
int refuseUsage(const char* tool, const char* usage, const std::string& message, std::ostream& err);

}  // namespace emass::cli

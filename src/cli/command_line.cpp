/*
 * Parses a command's arguments by its option table and runs its body under one rule for exit
 * statuses. parseCommandLine files each option under its documented name, so the body can look it
 * up through ParsedLine whatever alias was typed. runCommand then answers help or version, or
 * calls the body, and sends usage errors from either stage to refuseUsage. realOption and
 * wholeOption are for the body to read numbers with, and their UsageError takes the same way out.
 */
#include "cli/command_line.hpp"

#include <cmath>
#include <set>

#include "core/build_info.hpp"
#include "core/errors.hpp"
#include "io/free_form.hpp"
#include "io/message_text.hpp"
#include "runtime/console_output.hpp"
#include "runtime/exit_status.hpp"

namespace emass::cli {
namespace {

// The pointer returned points into `options`, so the table must outlive its use; it is null for an
// unknown spelling.
const OptionSpec* findOption(const std::vector<OptionSpec>& options, std::string_view spelling) {
    for (const OptionSpec& o : options) {
        if (o.name == spelling) return &o;
        for (const std::string& a : o.aliases) {
            if (a == spelling) return &o;
        }
    }
    return nullptr;
}

// The synopsis of a usage text: its lines up to the first blank one.
std::string synopsis(std::string_view usage) {
    // The cut falls after the first of the two newlines, so the last synopsis line keeps its end.
    // A usage text without a blank line is taken whole.
    const std::size_t blank = usage.find("\n\n");
    return std::string(usage.substr(0, blank == std::string_view::npos ? usage.size() : blank + 1));
}

}  // namespace

// For a repeated option this is the first value, and for a flag that was given it is an empty
// text, not nothing.
std::optional<std::string> ParsedLine::value(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

const std::vector<std::string>& ParsedLine::all(const std::string& name) const {
    // A static empty list lets the function return a reference even when the option is absent.
    static const std::vector<std::string> kNone;
    const auto it = values.find(name);
    return it == values.end() ? kNone : it->second;
}

std::string ParsedLine::as(const std::string& name) const {
    const auto it = spelled.find(name);
    return it == spelled.end() ? name : it->second;
}

ParsedLine parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionSpec>& options) {
    ParsedLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The length test makes a lone "-" and an empty argument positional, and guards arg[0].
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string spelling = arg;
        std::optional<std::string> value;
        // Only long options are split, at the first '=': "--save=a=b" gives "--save" and "a=b",
        // while "-j=4" stays whole and is looked up as such.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            spelling = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // These are taken before the table is searched, so no command has to list them. Parsing
        // goes on, and a bad option after --help is still an error.
        if (spelling == "-h" || spelling == "--help" || spelling == "--version") {
            if (value) throw UsageError(spelling + " takes no value");
            (spelling == "--version" ? line.version : line.help) = true;
            continue;
        }
        const OptionSpec* known = findOption(options, spelling);
        if (!known) throw UsageError("unknown option " + io::quotedForMessage(spelling));
        // The test uses the documented name, so an option and its alias on one line count as given
        // twice.
        if (line.spelled.count(known->name) && !known->repeatable) {
            const std::string first = line.spelled[known->name];
            throw UsageError(first == spelling ? spelling + " is given twice"
                                               : spelling + " is given twice (also as " + first + ")");
        }
        line.spelled.emplace(known->name, spelling);
        if (!known->valued) {
            if (value) throw UsageError(spelling + " takes no value");
            // The empty text marks the flag as present for has(). A valued option cannot leave
            // one, because empty values are refused below.
            line.values[known->name].push_back(std::string());
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) throw UsageError(spelling + " needs a value");
            value = args[++i];  // taken as it stands, even when it starts with '-'
        }
        if (value->empty()) throw UsageError(spelling + " needs a value, not an empty text");
        line.values[known->name].push_back(*value);
    }
    return line;
}

double realOption(const std::string& option, std::string_view text) {
    double v = 0.0;
    if (!io::parseFreeFormReal(text, v)) {
        throw UsageError(option + " takes a decimal number, not " + io::quotedForMessage(text));
    }
    return v;
}

long long wholeOption(const std::string& option, std::string_view text, long long low, long long high) {
    double v = 0.0;
    // The tests run while v is still a double, since converting an out-of-range double to an
    // integer is undefined. "208." passes; "2.5" differs from its truncation 2 and is refused.
    if (!io::parseFreeFormReal(text, v) || v != std::trunc(v) || v < static_cast<double>(low) ||
        v > static_cast<double>(high)) {
        throw UsageError(option + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + io::quotedForMessage(text));
    }
    return static_cast<long long>(v);
}

std::string versionText() {
    return std::string("emass ") + programVersion() + " (commit " + programCommit() + ")\n";
}

// An empty `tool` gives "emass: ..." without a second space; the pointer itself must not be null.
int refuseUsage(const char* tool, const char* usage, const std::string& message, std::ostream& err) {
    err << "emass" << (*tool ? " " : "") << tool << ": " << io::controlsEscaped(message) << '\n'
        << synopsis(usage) << "(emass" << (*tool ? " " : "") << tool << " --help tells more)\n";
    err.flush();
    return kExitUsage;
}

int runCommand(const char* tool, const char* usage, const std::vector<OptionSpec>& options,
               const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<int(const ParsedLine&)>& body) {
    ParsedLine line;
    try {
        line = parseCommandLine(args, options);
    } catch (const UsageError& e) {
        return refuseUsage(tool, usage, e.what(), err);
    }
    // A usage error of the body is carried out of the wrapper in this variable, so that it ends in
    // refuseUsage as a parser error does.
    std::optional<std::string> usageMessage;
    int bodyStatus = 0;
    const std::string prefix = std::string("emass") + (*tool ? " " : "") + tool;
    const int status = runWithExitStatus(
        [&] {
            if (line.help) {
                out << usage;
                return;
            }
            if (line.version) {
                out << versionText();
                return;
            }
            try {
                bodyStatus = body(line);
            } catch (const UsageError& e) {
                usageMessage = e.what();
            }
        },
        out, err, prefix.c_str());
    // This comes before the status is looked at, because the wrapper saw the body's usage error as
    // a normal return.
    if (usageMessage) return refuseUsage(tool, usage, *usageMessage, err);
    return status == 0 ? consoleCheckedStatus(bodyStatus, out, err, 0, prefix.c_str()) : status;
}

}  // namespace emass::cli

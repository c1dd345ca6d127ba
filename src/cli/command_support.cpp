#include "cli/command_support.hpp"

#include "program/mass_table.hpp"
#include "core/errors.hpp"

namespace emass::cli {

std::optional<std::string> CommandLine::value(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::set<std::string>& valued,
                             const std::set<std::string>& flags, const std::set<std::string>& repeatable) {
    CommandLine c;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (name == "-h" || name == "--help") {
            c.help = true;
            continue;
        }
        if (name.size() < 2 || name[0] != '-') {
            c.positional.push_back(name);
            continue;
        }
        std::optional<std::string> value;
        if (const std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const bool isValued = valued.count(name) > 0, isFlag = flags.count(name) > 0;
        if (!isValued && !isFlag) throw UsageError("unknown option \"" + name + "\"");
        if (!seen.insert(name).second && !repeatable.count(name)) throw UsageError(name + " is given twice");
        if (isFlag) {
            if (value) throw UsageError(name + " takes no value");
            c.flags.insert(name);
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            value = args[++i];
        }
        if (value->empty()) throw UsageError(name + " needs a value, not an empty text");
        c.values[name].push_back(*value);
    }
    return c;
}

analysis::Experiment experimentFor(const analysis::EmassFile& file, const std::optional<std::string>& reference,
                                   bool estimates) {
    if (!reference) {
        return {analysis::fileExperimentalMassExcesses(file),
                "Mexp of the rows of " + file.name + " whose nucleus was in the run's mass table (Eexp and Mexp not both 0)"};
    }
    const MassTable table = MassTable::load(*reference, estimates);
    std::string source = "mass excesses of " + *reference + " (" + massTableFormName(table.form());
    if (table.form() == MassTableForm::massEvaluation) {
        source += estimates ? ", estimated values included" : ", estimated values left out";
    }
    return {analysis::tableMassExcesses(table), source + ")"};
}

int runAnalysisCommand(const char* tool, const char* usage, std::ostream& out, std::ostream& err,
                       const std::function<void()>& body) {
    try {
        body();
        out.flush();
        if (!out) {
            err << "emass " << tool << ": standard output cannot be written\n";
            return kExitWriteError;
        }
        return 0;
    } catch (const UsageError& e) {
        err << "emass " << tool << ": " << e.what() << "\n\n" << usage;
        return kExitUsage;
    } catch (const ReadError& e) {
        err << "emass " << tool << ": read error: " << e.what() << '\n';
        return kExitReadError;
    }
}

void reportWarnings(const analysis::EmassFile& file, std::ostream& err) {
    for (const std::string& w : file.warnings) err << "warning: " << w << '\n';
}

}  // namespace emass::cli

#pragma once
// Shared by the tests of `emass run`: a cheap energy for in-process runs,
// running the dialogue and `emass run` side by side, and the console of the
// dialogue without its prompts.
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_command.hpp"
#include "runtime/dialogue_run.hpp"
#include "runtime/exit_status.hpp"
#include "search/shape_search.hpp"
#include "support/run_folder.hpp"

namespace emass::testing {

// The real shape search over the real macroscopic energy, with a smooth
// shell correction in place of the microscopic calculation: trace lines,
// search lines and rows as in a real run, at a fraction of the cost.
inline NucleusMethods cheapMethods() {
    NucleusMethods m;
    m.search = [](EnergyContext& ctx, ShapeVector& shape) { return searchShape(ctx, shape); };
    m.microscopic = [](EventSink&) {
        return MicroscopicFunction([](const MicroscopicRequest& r) {
            const double b2 = r.beta2 - (r.kind == 0 ? 0.05 : 0.03) * std::cos(r.A);
            return -1.5 + 0.01 * r.Z + 20.0 * b2 * b2 + 8.0 * r.beta4 * r.beta4 + 3.0 * r.beta3 * r.beta3 +
                   2.0 * r.beta6 * r.beta6;
        });
    };
    return m;
}

struct CommandOutcome {
    int status;
    std::string console, errors;
};

inline CommandOutcome runCommand(const std::vector<std::string>& args, const NucleusMethods& methods,
                                 const RunEnvironment& env = {}) {
    std::ostringstream console, errors;
    const int status = runRunCommand(args, console, errors, methods, env);
    return {status, console.str(), errors.str()};
}

inline CommandOutcome runDialogueIn(const RunFolder& folder, const std::string& answers,
                                    const NucleusMethods& methods) {
    std::istringstream in(answers);
    std::ostringstream console, errors;
    const int status =
        runWithExitStatus([&] { runProgram(in, console, folder.path(), methods, 1, errors); }, console, errors);
    return {status, console.str(), errors.str()};
}

// The console of the dialogue with its prompt lines taken out.
inline std::string withoutPrompts(const std::string& console) {
    static const std::set<std::string> prompts = {
        " input KEY:    0 --> KR;  1 --> KR*;  2 --> USER",
        " Print potential energy surface (PES) ? 0 -->NO; 1 -->YES",
        " INPUT NDIM:  1 --> BETA2 ",
        "              2 --> BETA2 & BETA4 ",
        "              3 --> BETA2 & BETA4 & BETA6 ",
        "              4 --> BETA2 & 3 & 4 & BETA6 ",
        " INPUT Zmin,Zmax",
        " IF Zmin<=0, FOR AME2003",
        " INPUT Amin,Amax",
    };
    std::string out;
    for (const std::string& line : linesOf(console)) {
        if (!prompts.count(line)) out += line + "\n";
    }
    return out;
}

// Standard arguments of a run in `folder` with the build's mass table.
inline std::vector<std::string> runArgs(const RunFolder& folder, std::vector<std::string> answers) {
    answers.insert(answers.end(), {"--mass-table", EMASS_MASS_TABLE_PATH, "--output-dir", folder.path().string()});
    return answers;
}

}  // namespace emass::testing

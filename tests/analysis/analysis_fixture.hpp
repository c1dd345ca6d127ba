#pragma once
// Small result tables for the tests of the analysis commands, written the
// way the run writes them, and the real executable run on them.
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "program/mass_table.hpp"
#include "program/parameter_sets.hpp"
#include "program/result_records.hpp"
#include "support/run_folder.hpp"

namespace emass::testing {

struct FixtureRow {
    double A, Z;
    double beta2;
    double Eth;
    double Mexp;            // used when measured
    bool measured = true;   // false: Eexp and Mexp written as 0, as for a nucleus not in the table
};

// An EMASS.DAT of the set KR (NDIM 2) with these rows; beta4 is 0.01 and
// Esh -1 for every row.
inline std::string emassDatText(const std::vector<FixtureRow>& rows, int NDIM = 2) {
    const ParameterSet set = krParameterSet();
    std::string text = parameterHeader(set.label, set.params).text + columnHeader(NDIM);
    for (const FixtureRow& r : rows) {
        ShapeVector shape{};
        shape[0] = r.beta2;
        for (int i = 1; i < NDIM; ++i) shape[static_cast<std::size_t>(i)] = 0.01 * i;
        const double Eexp = r.measured ? experimentalEnergy(r.A, r.Z, r.Mexp) : 0.0;
        const double Mexp = r.measured ? r.Mexp : 0.0;
        text += resultRow(NDIM, r.A, r.Z, shape, -1.0, Eexp, r.Eth, Mexp, theoreticalMassExcess(r.Eth, r.A, r.Z)).text;
    }
    return text;
}

// The Eth whose Mth is `Mexp + d`.
inline double ethFor(double A, double Z, double Mexp, double d) { return experimentalEnergy(A, Z, Mexp) + d; }

struct ToolOutcome {
    int status;
    std::string out, err;
};

// Runs `emass ARGS` in `folder`, standard output and error kept apart.
inline ToolOutcome runTool(const RunFolder& folder, const std::string& args) {
    std::ostringstream command;
    command << "cd '" << folder.path().string() << "' && '" << EMASS_EXECUTABLE << "' " << args
            << " > tool-out.txt 2> tool-err.txt";
    const int raw = std::system(command.str().c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.read("tool-out.txt"), folder.read("tool-err.txt")};
}

}  // namespace emass::testing

#include "program/dialogue.hpp"

#include <cmath>
#include <fstream>
#include <string>

#include "core/errors.hpp"
#include "core/file_names.hpp"
#include "io/fortran_format.hpp"
#include "program/parameter_sets.hpp"
#include "program/result_records.hpp"

namespace emass {
namespace {

void prompt(std::ostream& console, const char* text) {
    console << io::freeFormRecord({io::FormatValue(std::string(text))});
}

// A number for a message, in the free form without the leading blank.
std::string shortNumber(double v) {
    const std::string r = io::freeFormRecord({io::FormatValue(v)});
    return r.substr(1, r.size() - 2);
}

}  // namespace

void checkWholeNumberAnswer(double value, const char* name) {
    if (std::fabs(value) > maxWholeNumberAnswer) {
        throw ReadError("console", std::string(name) + " = " + shortNumber(value) + " is out of range");
    }
    if (value != std::trunc(value)) {
        throw ReadError("console", std::string(name) + " = " + shortNumber(value) + " is not a whole number");
    }
}

MassNumberRange askMassNumberRange(io::FreeFormReader& console, std::ostream& consoleOut, double Z) {
    prompt(consoleOut, "INPUT Amin,Amax");
    consoleOut.flush();
    const std::vector<double> a = console.readReals(2);
    checkWholeNumberAnswer(a[0], "Amin");
    checkWholeNumberAnswer(a[1], "Amax");
    if (a[0] <= a[1] && a[0] < Z) {
        throw ReadError("console", "Amin = " + std::to_string(static_cast<long long>(a[0])) + " is below Z = " +
                                       std::to_string(static_cast<long long>(Z)) + " (a negative neutron number)");
    }
    return MassNumberRange{a[0], a[1]};
}

std::optional<DialogueRun> runDialogue(io::FreeFormReader& console, std::ostream& consoleOut,
                                       const std::filesystem::path& workDir, ResultFiles& files) {
    RunSettings s;

    // The mass table is read and checked whole, then the result table is
    // created, both before the first prompt: a damaged table leaves an
    // earlier EMASS.DAT as it was.
    MassTable massTable = MassTable::load(workDir / kMassTableFile);
    files.createTable();

    prompt(consoleOut, "input KEY:    0 --> KR;  1 --> KR*;  2 --> USER");
    consoleOut.flush();
    s.KEY = console.readInteger();
    if (s.KEY < 0) {
        throw ReadError("console", "KEY = " + std::to_string(s.KEY) +
                                       " selects no parameter set (0 = KR, 1 = KR*, 2 = USER)");
    }

    std::ifstream parameterFile;
    if (s.KEY == kUserSetKey) parameterFile = openUserParameterFile(workDir / kUserParametersFile, kUserParametersFile);
    if (s.KEY > kUserSetKey) return std::nullopt;  // ends the run, nothing written

    prompt(consoleOut, "Print potential energy surface (PES) ? 0 -->NO; 1 -->YES");
    consoleOut.flush();
    s.pesScan = console.readInteger() == 1;
    if (s.pesScan) files.createSurface();

    std::optional<io::FreeFormReader> userParameters;
    if (s.KEY == kUserSetKey) userParameters.emplace(parameterFile, kUserParametersFile);
    const ParameterSet set = chooseParameterSet(s.KEY, userParameters ? &*userParameters : nullptr, [&] {
        prompt(consoleOut, "INPUT NDIM:  1 --> BETA2 ");
        prompt(consoleOut, "             2 --> BETA2 & BETA4 ");
        prompt(consoleOut, "             3 --> BETA2 & BETA4 & BETA6 ");
        prompt(consoleOut, "             4 --> BETA2 & 3 & 4 & BETA6 ");
        consoleOut.flush();
        const long long ndim = console.readInteger();
        if (ndim < 1 || ndim > 4) {
            throw ReadError("console", "NDIM = " + std::to_string(ndim) + " is not one of 1, 2, 3, 4");
        }
        return static_cast<int>(ndim);
    });
    takeParameterSet(s, set);

    files.writeTable(parameterHeader(s.setLabel, s.params));

    prompt(consoleOut, "INPUT Zmin,Zmax");
    prompt(consoleOut, "IF Zmin<=0, FOR AME2003");
    consoleOut.flush();
    const std::vector<double> z = console.readReals(2);
    checkWholeNumberAnswer(z[0], "Zmin");
    checkWholeNumberAnswer(z[1], "Zmax");
    s.Zmin = z[0];
    s.Zmax = z[1];

    files.writeTable(columnHeader(s.NDIM));
    return DialogueRun{std::move(s), std::move(massTable)};
}

}  // namespace emass

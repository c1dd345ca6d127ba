#include "program/dialogue.hpp"

#include <cmath>
#include <fstream>
#include <string>

#include "core/errors.hpp"
#include "core/file_names.hpp"
#include "io/fortran_format.hpp"
#include "program/nucleus_loop.hpp"
#include "program/parameter_sets.hpp"
#include "program/range_limits.hpp"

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

// Reads one answer; a read error names the answer it belongs to.
template <class Read>
auto answer(const char* name, Read read) {
    try {
        return read();
    } catch (const ReadError& e) {
        throw ReadError(e.source(), e.message() + " (the answer " + name + ")");
    }
}

// A proton or mass number read from the console: a whole number of
// magnitude at most maxWholeNumberAnswer.
void checkWholeNumberAnswer(double value, const char* name) {
    if (std::fabs(value) > maxWholeNumberAnswer) {
        throw ReadError("console", std::string(name) + " = " + shortNumber(value) + " is out of range");
    }
    if (value != std::trunc(value)) {
        throw ReadError("console", std::string(name) + " = " + shortNumber(value) + " is not a whole number");
    }
}

// The mass numbers answered for the proton number Z: whole numbers, and
// Amin not below Z when the range holds a nucleus.
void checkMassNumberAnswers(double Amin, double Amax, double Z) {
    checkWholeNumberAnswer(Amin, "Amin");
    checkWholeNumberAnswer(Amax, "Amax");
    if (Amin <= Amax && Amin < Z) {
        throw ReadError("console", "Amin = " + std::to_string(static_cast<long long>(Amin)) + " is below Z = " +
                                       std::to_string(static_cast<long long>(Z)) + " (a negative neutron number)");
    }
}

// The question of the mass-number range of proton number Z, and the range
// read.
MassNumberRange askMassNumberRange(io::FreeFormReader& console, std::ostream& consoleOut, double Z) {
    prompt(consoleOut, "INPUT Amin,Amax");
    consoleOut.flush();
    const std::vector<double> a = answer("Amin,Amax", [&] { return console.readReals(2); });
    checkMassNumberAnswers(a[0], a[1], Z);
    return MassNumberRange{a[0], a[1]};
}

}  // namespace

std::optional<RunSettings> askRunSettings(io::FreeFormReader& console, std::ostream& consoleOut,
                                          const std::filesystem::path& workDir) {
    RunSettings s;

    prompt(consoleOut, "input KEY:    0 --> KR;  1 --> KR*;  2 --> USER");
    consoleOut.flush();
    s.KEY = answer("KEY", [&] { return console.readInteger(); });
    if (s.KEY < 0) {
        throw ReadError("console", "KEY = " + std::to_string(s.KEY) +
                                       " selects no parameter set (0 = KR, 1 = KR*, 2 = USER)");
    }

    std::ifstream parameterFile;
    if (s.KEY == kUserSetKey) parameterFile = openUserParameterFile(workDir / kUserParametersFile, kUserParametersFile);
    if (s.KEY > kUserSetKey) return std::nullopt;  // ends the run before its first nucleus

    prompt(consoleOut, "Print potential energy surface (PES) ? 0 -->NO; 1 -->YES");
    consoleOut.flush();
    s.pesScan = answer("PES", [&] { return console.readInteger(); }) == 1;

    std::optional<io::FreeFormReader> userParameters;
    if (s.KEY == kUserSetKey) userParameters.emplace(parameterFile, kUserParametersFile);
    const ParameterSet set = chooseParameterSet(s.KEY, userParameters ? &*userParameters : nullptr, [&] {
        prompt(consoleOut, "INPUT NDIM:  1 --> BETA2 ");
        prompt(consoleOut, "             2 --> BETA2 & BETA4 ");
        prompt(consoleOut, "             3 --> BETA2 & BETA4 & BETA6 ");
        prompt(consoleOut, "             4 --> BETA2 & 3 & 4 & BETA6 ");
        consoleOut.flush();
        const long long ndim = answer("NDIM", [&] { return console.readInteger(); });
        if (ndim < 1 || ndim > 4) {
            throw ReadError("console", "NDIM = " + std::to_string(ndim) + " is not one of 1, 2, 3, 4");
        }
        return static_cast<int>(ndim);
    });
    takeParameterSet(s, set);

    prompt(consoleOut, "INPUT Zmin,Zmax");
    prompt(consoleOut, "IF Zmin<=0, FOR AME2003");
    consoleOut.flush();
    const std::vector<double> z = answer("Zmin,Zmax", [&] { return console.readReals(2); });
    checkWholeNumberAnswer(z[0], "Zmin");
    checkWholeNumberAnswer(z[1], "Zmax");
    s.Zmin = z[0];
    s.Zmax = z[1];

    // The mass numbers, asked when Zmin equals Zmax and that proton number
    // is computed; the run takes them from the settings.
    if (s.Zmin == s.Zmax && s.Zmin >= kFirstComputedProtonNumber) {
        const MassNumberRange a = askMassNumberRange(console, consoleOut, s.Zmin);
        s.Amin = a.Amin;
        s.Amax = a.Amax;
    }
    if (const std::optional<std::string> beyond = rangeBeyondCapacity(s.Zmin, s.Zmax, s.Amin, s.Amax)) {
        throw ReadError("console", *beyond);
    }
    return s;
}

}  // namespace emass

#include "program/dialogue.hpp"

#include <cerrno>
#include <cmath>
#include <system_error>
#include <string>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "program/parameter_sets.hpp"
#include "program/result_records.hpp"
#include "runtime/signals.hpp"

namespace emass {
namespace {

constexpr const char* kResultFile = "EMASS.DAT";
constexpr const char* kParameterFile = "INPUT.KR";
constexpr const char* kSurfaceFile = "PES.DAT";

void prompt(std::ostream& console, const char* text) {
    console << io::freeFormRecord({io::FormatValue(std::string(text))});
}

// A number for a message, in the free form without the leading blank.
std::string shortNumber(double v) {
    const std::string r = io::freeFormRecord({io::FormatValue(v)});
    return r.substr(1, r.size() - 2);
}

std::string systemReason() { return std::error_code(errno, std::generic_category()).message(); }

void openResultFile(std::ofstream& file, const std::filesystem::path& workDir, const char* name) {
    errno = 0;
    file.open(workDir / name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file) {
        const std::string reason = errno != 0 ? " (" + systemReason() + ")" : "";
        throw WriteError(name, "cannot be created in the working directory" + reason);
    }
}

}  // namespace

ModelParameters readUserParameters(io::FreeFormReader& in) {
    ModelParameters p;
    const std::vector<double> g1 = in.readReals(9);
    p.av = g1[0];
    p.as = g1[1];
    p.ac = g1[2];
    p.csym = g1[3];
    p.kappa = g1[4];
    p.apair = g1[5];
    p.g1 = g1[6];
    p.g2 = g1[7];
    p.c1 = g1[8];
    const std::vector<double> g2 = in.readList("rrrrri");
    p.V0 = g2[0];
    p.R0 = g2[1];
    p.A0 = g2[2];
    p.Xlam0 = g2[3];
    p.ZCOUL = g2[4];
    if (std::fabs(g2[5]) > 2147483647.0) {
        throw ReadError(in.source(), "line " + std::to_string(in.lineNumber()) + ": IMIRR is out of range");
    }
    p.IMIRR = static_cast<int>(g2[5]);
    return p;
}

void writeResult(std::ofstream& file, const char* fileName, const std::string& text) {
    // A terminating signal waits until the record is whole in the file.
    const signals::ResultWriteGuard whole;
    file << text;
    file.flush();
    if (!file) throw WriteError(fileName, "cannot be written");
}

void checkWholeNumberAnswer(double value, const char* name) {
    if (std::fabs(value) > maxWholeNumberAnswer) {
        throw ReadError("console", std::string(name) + " = " + shortNumber(value) + " is out of range");
    }
    if (value != std::trunc(value)) {
        throw ReadError("console", std::string(name) + " = " + shortNumber(value) + " is not a whole number");
    }
}

std::optional<RunSettings> runDialogue(io::FreeFormReader& console, std::ostream& consoleOut,
                                       const std::filesystem::path& workDir, RunFiles& files) {
    RunSettings s;

    // The mass table is read and checked whole, then the result table is
    // created, both before the first prompt: a damaged table leaves an
    // earlier EMASS.DAT as it was.
    files.massTable.emplace(MassTable::load(workDir / massTableFileName));
    openResultFile(files.emassDat, workDir, kResultFile);

    prompt(consoleOut, "input KEY:    0 --> KR;  1 --> KR*;  2 --> USER");
    consoleOut.flush();
    s.KEY = console.readInteger();
    if (s.KEY < 0) {
        throw ReadError("console", "KEY = " + std::to_string(s.KEY) +
                                       " selects no parameter set (0 = KR, 1 = KR*, 2 = USER)");
    }

    std::ifstream parameterFile;
    if (s.KEY == 2) {
        std::error_code ec;
        if (std::filesystem::is_directory(workDir / kParameterFile, ec)) {
            throw ReadError(kParameterFile, "is a directory, not the parameter file of the set USER");
        }
        errno = 0;
        parameterFile.open(workDir / kParameterFile, std::ios::in | std::ios::binary);
        if (!parameterFile) {
            const std::string reason = errno != 0 ? " (" + systemReason() + ")" : "";
            throw ReadError(kParameterFile, "the parameter file of the set USER cannot be opened" + reason);
        }
    }
    if (s.KEY > 2) return std::nullopt;  // ends the run, nothing written

    prompt(consoleOut, "Print potential energy surface (PES) ? 0 -->NO; 1 -->YES");
    consoleOut.flush();
    s.pesScan = console.readInteger() == 1;
    if (s.pesScan) openResultFile(files.pesDat, workDir, kSurfaceFile);

    if (s.KEY == 2) {
        io::FreeFormReader in(parameterFile, kParameterFile);
        s.params = readUserParameters(in);
        s.setLabel = "USER";
        prompt(consoleOut, "INPUT NDIM:  1 --> BETA2 ");
        prompt(consoleOut, "             2 --> BETA2 & BETA4 ");
        prompt(consoleOut, "             3 --> BETA2 & BETA4 & BETA6 ");
        prompt(consoleOut, "             4 --> BETA2 & 3 & 4 & BETA6 ");
        consoleOut.flush();
        const long long ndim = console.readInteger();
        if (ndim < 1 || ndim > 4) {
            throw ReadError("console", "NDIM = " + std::to_string(ndim) + " is not one of 1, 2, 3, 4");
        }
        s.NDIM = static_cast<int>(ndim);
    } else {
        const ParameterSet set = s.KEY == 0 ? krParameterSet() : krStarParameterSet();
        s.setLabel = std::string(set.label);
        s.params = set.params;
        s.NDIM = set.NDIM;
    }

    writeResult(files.emassDat, kResultFile, parameterHeader(s.setLabel, s.params));

    prompt(consoleOut, "INPUT Zmin,Zmax");
    prompt(consoleOut, "IF Zmin<=0, FOR AME2003");
    consoleOut.flush();
    const std::vector<double> z = console.readReals(2);
    checkWholeNumberAnswer(z[0], "Zmin");
    checkWholeNumberAnswer(z[1], "Zmax");
    s.Zmin = z[0];
    s.Zmax = z[1];

    writeResult(files.emassDat, kResultFile, columnHeader(s.NDIM));
    return s;
}

}  // namespace emass

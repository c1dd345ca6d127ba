#pragma once
// The experimental mass table AME2003.dat: one record of three free-form
// values per nucleus (A, Z, mass excess in MeV), read from the beginning of
// the table at every lookup.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace emass {

// The most records one lookup reads; later records are never reached.
inline constexpr int massTableRecordLimit = 2185;

// The largest table file read; the standard table is about 80 kB.
inline constexpr std::size_t maxMassTableBytes = 64u * 1048576u;

// The file name the program reads the table from, in its working directory.
inline constexpr const char* massTableFileName = "AME2003.dat";

struct ExperimentalMass {
    double Mexp;  // mass excess as tabulated, MeV
    double Eexp;  // experimental energy (negative binding energy), MeV
};

class MassTable {
public:
    // The table's text; `name` is used in read errors.
    MassTable(std::string text, std::string name);

    // Reads the whole file once. A missing or unreadable file, a directory
    // and a file larger than maxMassTableBytes throw ReadError naming it.
    static MassTable load(const std::filesystem::path& file);

    // The first record with exactly this A and Z among the first
    // massTableRecordLimit records, or nothing. A table that ends before a
    // match and before that many records, or a record that is not three
    // numbers, throws ReadError naming the table.
    std::optional<ExperimentalMass> lookup(double A, double Z) const;

    const std::string& name() const { return name_; }

private:
    std::string text_;
    std::string name_;
};

// Eexp from a tabulated mass excess.
double experimentalEnergy(double A, double Z, double massExcess);
// Mth from a computed energy.
double theoreticalMassExcess(double Eth, double A, double Z);

}  // namespace emass

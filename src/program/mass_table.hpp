#pragma once
// The experimental mass table (AME2003.dat in the dialogue's folder, or the
// table given to a command): read and checked whole when it is made, in any
// of the forms of mass_table_forms.hpp, then looked up by A and Z.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program/mass_table_forms.hpp"

namespace emass {

// The largest table file read; the 2020 evaluation's file is about 470 kB.
inline constexpr std::size_t maxMassTableBytes = 64u * 1048576u;

struct ExperimentalMass {
    double Mexp;  // mass excess as tabulated, MeV
    double Eexp;  // experimental energy (negative binding energy), MeV
};

class MassTable {
public:
    // The table's text; `name` is used in read errors. Every record is read
    // and checked here: a damaged one throws ReadError naming the table and
    // the line. `estimates` takes the estimated values of an evaluation file.
    MassTable(const std::string& text, std::string name, bool estimates = false);

    // Reads the whole file once. A missing or unreadable file, a directory
    // and a file larger than maxMassTableBytes throw ReadError naming it, and
    // so does a damaged record.
    // Messages name the file as `name` (default: the path as given).
    static MassTable load(const std::filesystem::path& file, bool estimates = false, const std::string& name = "");
    // The bytes of the file, read once under the same checks (a table given
    // through a pipe is read once, and its digest is that of these bytes).
    static std::string readFile(const std::filesystem::path& file, const std::string& name = "");

    // The first record with exactly this A and Z, or nothing.
    std::optional<ExperimentalMass> lookup(double A, double Z) const;
    // Its tabulated mass excess (MeV) alone.
    std::optional<double> massExcess(double A, double Z) const;

    const std::string& name() const { return name_; }
    MassTableForm form() const { return contents_.form; }
    // Every record, in the order of the table (repeated nuclei included).
    const std::vector<MassTableRecord>& records() const { return contents_.records; }
    std::size_t estimatesLeftOut() const { return contents_.estimatesLeftOut; }

private:
    std::string name_;
    MassTableContents contents_;
    std::map<std::pair<double, double>, std::size_t> index_;  // (A, Z) -> first record
};

// Eexp from a tabulated mass excess.
double experimentalEnergy(double A, double Z, double massExcess);
// Mth from a computed energy.
double theoreticalMassExcess(double Eth, double A, double Z);

}  // namespace emass

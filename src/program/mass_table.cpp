/*
 * Loads a mass table from a file, finds the mass excess of a nucleus in it and converts between
 * mass excess and energy. load reads the text through readFile, and the constructor parses it and
 * builds index_. lookup goes through massExcess and adds the energy from experimentalEnergy. A
 * nucleus that is not in the table gives an empty optional, not an error.
 */
#include "program/mass_table.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "core/model_constants.hpp"
#include "io/bounded_read.hpp"
#include "io/free_form.hpp"
#include "io/message_text.hpp"

namespace emass {

// The parser is given name_, not the moved-from parameter, so name_ must be initialised before
// contents_.
MassTable::MassTable(const std::string& text, std::string name, bool estimates)
    : name_(std::move(name)), contents_(readMassTableText(text, name_, estimates)) {
    // index_ stores positions in contents_.records, so the records must keep their order from here
    // on.
    for (std::size_t i = 0; i < contents_.records.size(); ++i) {
        const MassTableRecord& r = contents_.records[i];
        index_.emplace(std::make_pair(r.A, r.Z), i);  // the first record of a nucleus stays
    }
}

MassTable MassTable::load(const std::filesystem::path& file, bool estimates, const std::string& name) {
    const std::string shown = name.empty() ? io::escapedName(file.string()) : name;
    return MassTable(readFile(file, shown), shown, estimates);
}

std::string MassTable::readFile(const std::filesystem::path& file, const std::string& given) {
    const std::string name = given.empty() ? io::escapedName(file.string()) : given;
    // With the error code, a path that cannot be examined counts as no directory and goes on to
    // the open below, which reports it.
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        throw ReadError(name, "is a directory, not the mass table (" + file.string() + ")");
    }
    // Cleared so that the message does not show the reason of an earlier, unrelated failure.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const std::string reason =
            errno != 0 ? ": " + std::error_code(errno, std::generic_category()).message() : std::string();
        throw ReadError(name, "the mass table cannot be opened (expected as " + file.string() + reason + ")");
    }
    // Read at most one character more than the largest table accepted, so
    // that a device or a huge file cannot fill the memory.
    const std::string text = io::readAtMost(in, maxMassTableBytes);
    if (in.bad()) throw ReadError(name, "the mass table cannot be read");
    // A text of exactly maxMassTableBytes passes; the one extra character is what reveals a larger
    // file.
    if (text.size() > maxMassTableBytes) {
        throw ReadError(name, "is larger than " + std::to_string(maxMassTableBytes / 1048576) +
                                  " MiB; a mass table is a few thousand records of a line each");
    }
    return text;
}

std::optional<ExperimentalMass> MassTable::lookup(double A, double Z) const {
    const std::optional<double> m = massExcess(A, Z);
    if (!m) return std::nullopt;
    return ExperimentalMass{*m, experimentalEnergy(A, Z, *m)};
}

std::optional<double> MassTable::massExcess(double A, double Z) const {
    const auto it = index_.find(std::make_pair(A, Z));
    if (it == index_.end()) return std::nullopt;
    return contents_.records[it->second].massExcess;
}

double experimentalEnergy(double A, double Z, double m) {
    // Works out to m - A * kNeutronExcessU * u + Z * kNeutronHydrogenDifferenceU * u, with u for
    // kAtomicMassUnitMeV. For A = 1, Z = 0 it is zero when m equals kNeutronExcessU * u.
    return -(((A * kNeutronExcessU) * kAtomicMassUnitMeV - m) - (Z * kNeutronHydrogenDifferenceU) * kAtomicMassUnitMeV);
}

double theoreticalMassExcess(double Eth, double A, double Z) {
    // The inverse of experimentalEnergy up to rounding, so both must keep the same constants and
    // signs.
    return (Eth - (kNeutronHydrogenDifferenceU * Z) * kAtomicMassUnitMeV) + (kNeutronExcessU * A) * kAtomicMassUnitMeV;
}

}  // namespace emass

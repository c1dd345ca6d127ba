#include "program/mass_table.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <istream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <vector>

#include "core/errors.hpp"
#include "io/free_form.hpp"

namespace emass {
namespace {

// Single-precision constants widened to double, exactly.
constexpr double kNeutronExcess = 0.008665000088512897;        // 0.008665 (s), u
constexpr double kNeutronHydrogenDiff = 0.0008399999933317304;  // 0.00084 (s), u
constexpr double kAtomicMassUnit = 931.4943237304688;           // 931.4943 (s), MeV

// Reads a text held in memory without copying it, so that lookups can run
// side by side on one table.
class TextBuffer : public std::streambuf {
public:
    explicit TextBuffer(const std::string& text) {
        char* b = const_cast<char*>(text.data());  // only ever read
        setg(b, b, b + text.size());
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        char* target = (dir == std::ios_base::beg ? eback() : dir == std::ios_base::cur ? gptr() : egptr()) + off;
        if (target < eback() || target > egptr()) return pos_type(off_type(-1));
        setg(eback(), target, egptr());
        return pos_type(target - eback());
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }
};

}  // namespace

MassTable::MassTable(std::string text, std::string name) : text_(std::move(text)), name_(std::move(name)) {}

MassTable MassTable::load(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        throw ReadError(name, "is a directory, not the mass table (" + file.string() + ")");
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const std::string reason =
            errno != 0 ? ": " + std::error_code(errno, std::generic_category()).message() : std::string();
        throw ReadError(name, "the mass table cannot be opened (expected as " + file.string() + reason + ")");
    }
    // Read at most one character more than the largest table accepted, so
    // that a device or a huge file cannot fill the memory.
    std::string text;
    std::vector<char> chunk(65536);
    while (text.size() <= maxMassTableBytes) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    if (in.bad()) throw ReadError(name, "the mass table cannot be read");
    if (text.size() > maxMassTableBytes) {
        throw ReadError(name, "is larger than " + std::to_string(maxMassTableBytes / 1048576) +
                                  " MiB; a mass table is " + std::to_string(massTableRecordLimit) +
                                  " records of three numbers");
    }
    return MassTable(std::move(text), name);
}

std::optional<ExperimentalMass> MassTable::lookup(double A, double Z) const {
    // Every lookup starts at the beginning of the table.
    TextBuffer buffer(text_);
    std::istream in(&buffer);
    io::FreeFormReader reader(in, name_);
    for (int record = 1; record <= massTableRecordLimit; ++record) {
        std::vector<double> v;
        try {
            v = reader.readReals(3);
        } catch (const ReadError& e) {
            throw ReadError(name_, e.message() + " (record " + std::to_string(record) + ", looking up A = " +
                                       std::to_string(static_cast<long long>(A)) +
                                       ", Z = " + std::to_string(static_cast<long long>(Z)) + ")");
        }
        if (v[0] == A && v[1] == Z) {
            return ExperimentalMass{v[2], experimentalEnergy(A, Z, v[2])};
        }
    }
    return std::nullopt;
}

double experimentalEnergy(double A, double Z, double m) {
    return -(((A * kNeutronExcess) * kAtomicMassUnit - m) - (Z * kNeutronHydrogenDiff) * kAtomicMassUnit);
}

double theoreticalMassExcess(double Eth, double A, double Z) {
    return (Eth - (kNeutronHydrogenDiff * Z) * kAtomicMassUnit) + (kNeutronExcess * A) * kAtomicMassUnit;
}

}  // namespace emass

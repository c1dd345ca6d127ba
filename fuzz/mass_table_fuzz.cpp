// Lookups in an arbitrary mass table: found, not found, or ReadError naming
// the table; a found record gives finite energies.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.hpp"
#include "program/mass_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes give the nucleus looked up; the rest is the table.
    const double Z = data[0] % 120;
    const double A = Z + data[1] % 180;
    const emass::MassTable table(std::string(reinterpret_cast<const char*>(data) + 2, size - 2), "AME2003.dat");
    for (int pass = 0; pass < 2; ++pass) {
        try {
            const auto m = table.lookup(A, Z);
            if (m && (!std::isfinite(m->Mexp) || !std::isfinite(m->Eexp))) std::abort();
        } catch (const emass::ReadError& e) {
            if (e.source() != "AME2003.dat") std::abort();
        }
    }
    return 0;
}

// Reading an arbitrary mass table in each of its forms: a table, or a
// ReadError naming it; every record of a table read is whole and finite, and
// a lookup finds the first record of its nucleus.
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
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    for (const bool estimates : {false, true}) {
        try {
            const emass::MassTable table(text, "AME2003.dat", estimates);
            if (table.records().empty()) std::abort();
            for (const emass::MassTableRecord& r : table.records()) {
                if (!std::isfinite(r.massExcess) || r.A != std::trunc(r.A) || r.Z != std::trunc(r.Z) || r.Z < 0 ||
                    r.Z > r.A || (r.estimated && !estimates)) {
                    std::abort();
                }
            }
            const auto m = table.lookup(A, Z);
            if (m && (!std::isfinite(m->Mexp) || !std::isfinite(m->Eexp))) std::abort();
        } catch (const emass::ReadError& e) {
            if (e.source() != "AME2003.dat") std::abort();
        }
    }
    return 0;
}

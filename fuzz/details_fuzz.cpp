// The details file of a run as emass fit reads it: a table of finite values
// with whole A and Z, or ReadError naming the file; what it reads, written
// again, reads back to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fit/details_file.hpp"
#include "core/errors.hpp"

namespace {

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    emass::fit::DetailsTable t;
    try {
        t = emass::fit::parseDetails(text, "run.details");
    } catch (const emass::ReadError& e) {
        if (e.source() != "run.details") std::abort();
        return 0;
    }
    std::string again = emass::fit::detailsHeader(t.setLabel, t.NDIM, t.params);
    for (const emass::fit::NucleusDetails& d : t.rows) {
        for (double v : {d.A, d.Z, d.beta2, d.beta3, d.beta4, d.beta6, d.ELD, d.deformation, d.S, d.M, d.Esh, d.Eth}) {
            if (!std::isfinite(v)) std::abort();
        }
        if (d.A != std::trunc(d.A) || d.Z != std::trunc(d.Z)) std::abort();
        again += emass::fit::detailsRow(d);
    }
    const emass::fit::DetailsTable u = emass::fit::parseDetails(again, "again");
    if (u.rows.size() != t.rows.size() || u.setLabel != t.setLabel || u.NDIM != t.NDIM ||
        !same(u.params.csym, t.params.csym) || u.params.IMIRR != t.params.IMIRR) {
        std::abort();
    }
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        if (!same(u.rows[i].Eth, t.rows[i].Eth) || !same(u.rows[i].S, t.rows[i].S) ||
            !same(u.rows[i].beta2, t.rows[i].beta2)) {
            std::abort();
        }
    }
    return 0;
}

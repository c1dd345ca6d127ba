// The parameter file of the set "USER" (INPUT.KR) as the dialogue reads it:
// fifteen finite values with R0 and A0 above 0 and IMIRR 0 or 1, or ReadError
// naming the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "io/free_form.hpp"
#include "program/parameter_sets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    emass::io::FreeFormReader reader(in, "INPUT.KR");
    try {
        const emass::ModelParameters p = emass::readUserParameters(reader);
        for (const double v : {p.av, p.as, p.ac, p.csym, p.kappa, p.apair, p.g1, p.g2, p.c1, p.V0, p.R0, p.A0,
                               p.Xlam0, p.ZCOUL}) {
            if (!std::isfinite(v)) std::abort();
        }
        if (reader.lineNumber() < 2) std::abort();  // the second group starts on a new line
        // What the model can use, as `emass levels` checks it.
        if (!(p.R0 > 0.0) || !(p.A0 > 0.0) || (p.IMIRR != 0 && p.IMIRR != 1)) std::abort();
    } catch (const emass::ReadError& e) {
        if (e.source() != "INPUT.KR") std::abort();
    }
    return 0;
}

// The free-form reader on arbitrary text: every read returns the values it
// promises or throws ReadError; nothing else may happen.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "io/free_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the reads; the rest is the text.
    const unsigned plan = data[0];
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    emass::io::FreeFormReader reader(in, "fuzz");
    const char* const kinds[] = {"r", "rrr", "rrrrri", "ii", "rrrrrrrrr"};
    long long lastLine = 0;
    try {
        for (int k = 0; k < 64; ++k) {
            const unsigned choice = (plan >> (k % 8)) % 6;
            if (choice == 5) {
                reader.readInteger();
            } else {
                const std::string kind = kinds[choice];
                const std::vector<double> v = reader.readList(kind);
                if (v.size() != kind.size()) std::abort();
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (!std::isfinite(v[i])) std::abort();  // every number read is finite
                    if (kind[i] == 'i' && v[i] != std::trunc(v[i])) std::abort();
                }
            }
            if (reader.lineNumber() < lastLine) std::abort();
            lastLine = reader.lineNumber();
        }
    } catch (const emass::ReadError& e) {
        if (e.source() != "fuzz") std::abort();
    }
    // Every token parser agrees with the reader on a token on its own.
    std::string token(reinterpret_cast<const char*>(data) + 1, std::min<std::size_t>(size - 1, 64));
    double r = 0.0;
    long long i = 0;
    if (emass::io::parseFreeFormReal(token, r) && !std::isfinite(r)) std::abort();
    if (emass::io::parseFreeFormInteger(token, i) && !emass::io::parseFreeFormReal(token, r)) std::abort();
    return 0;
}

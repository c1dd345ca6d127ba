// The options of `emass levels` from arbitrary arguments (split at NUL
// bytes): either a usage error or options the calculation can take.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/levels_tool.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"levels"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        // A NUL ends the current argument even if it is empty: the bytes "a", NUL, NUL, "b" give
        // "a", "" and "b".
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    // Text after the last NUL is an argument too; an input that ends in NUL adds no further empty
    // one.
    if (!current.empty()) args.push_back(current);
    std::vector<const char*> argv;
    // The pointers are taken only once args is complete, since a later push_back could move the
    // strings. The closing null is not counted in the argument count, as for main.
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    try {
        const auto o = emass::parseLevelsOptions(static_cast<int>(args.size()), argv.data());
        if (!o) return 0;  // --help
        const int N = o->A - o->Z;
        if (o->Z < 2 || N < 2 || o->Z > 542 || N > 542) std::abort();
        if (o->kind != 0 && o->kind != 1) std::abort();
        if (o->set != "KR" && o->set != "KR*") std::abort();
        for (const double b : o->beta) {
            if (!std::isfinite(b)) std::abort();
        }
        if (o->radius && !(*o->radius > 0.0)) std::abort();
        if (o->diffuseness && !(*o->diffuseness > 0.0)) std::abort();
    } catch (const emass::LevelsUsageError&) {
    }
    return 0;
}

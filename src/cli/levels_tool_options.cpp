// The options of `emass levels`, parsed apart from the calculation so that
// they can be checked on their own.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/levels_tool.hpp"
#include "core/nucleon_kind.hpp"
#include "woods_saxon/records.hpp"

namespace emass {
namespace {

double parseReal(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        throw LevelsUsageError(option + " needs a number, not '" + text + "'");
    }
    return value;
}

int parseWhole(const std::string& option, const std::string& text) {
    const double value = parseReal(option, text);
    if (value != std::floor(value) || std::fabs(value) > 100000.0) {
        throw LevelsUsageError(option + " needs a whole number, not '" + text + "'");
    }
    return static_cast<int>(value);
}

}  // namespace

std::optional<LevelsOptions> parseLevelsOptions(int argc, const char* const* argv) {
    LevelsOptions o;
    bool haveA = false, haveZ = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") return std::nullopt;
        if (option.rfind("--", 0) != 0) throw LevelsUsageError("unexpected argument '" + option + "'");
        if (option == "--labels") {
            o.labels = true;
            continue;
        }
        if (i + 1 >= argc) throw LevelsUsageError(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--A") {
            o.A = parseWhole(option, value);
            haveA = true;
        } else if (option == "--Z") {
            o.Z = parseWhole(option, value);
            haveZ = true;
        } else if (option == "--kind") {
            if (value == "neutron") o.kind = Neutron;
            else if (value == "proton") o.kind = Proton;
            else throw LevelsUsageError("--kind is neutron or proton, not '" + value + "'");
        } else if (option == "--set") {
            if (value != "KR" && value != "KR*") throw LevelsUsageError("--set is KR or KR*, not '" + value + "'");
            o.set = value;
        } else if (option.size() == 7 && option.rfind("--beta", 0) == 0 && option[6] >= '2' && option[6] <= '6') {
            o.beta[option[6] - '2'] = parseReal(option, value);
        } else if (option == "--depth") {
            o.depth = parseReal(option, value);
        } else if (option == "--radius") {
            o.radius = parseReal(option, value);
        } else if (option == "--diffuseness") {
            o.diffuseness = parseReal(option, value);
        } else if (option == "--lambda") {
            o.lambda = parseReal(option, value);
        } else {
            throw LevelsUsageError("unknown option " + option);
        }
    }
    if (!haveA || !haveZ || o.kind < 0) throw LevelsUsageError("--A, --Z and --kind are required");
    // The shell correction fills the lowest levels pairwise and reads 272 of
    // them: each kind needs 2 .. 542 nucleons.
    const int N = o.A - o.Z;
    if (o.Z < 2 || N < 2 || o.Z > 542 || N > 542) {
        throw LevelsUsageError("Z and N = A - Z must lie between 2 and 542");
    }
    if (o.radius && !(*o.radius > 0.0)) throw LevelsUsageError("--radius must be positive");
    if (o.diffuseness && !(*o.diffuseness > 0.0)) throw LevelsUsageError("--diffuseness must be positive");
    return o;
}


}  // namespace emass

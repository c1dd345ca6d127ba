// The options of `emass levels`, parsed apart from the calculation so that
// they can be checked on their own.
#include <optional>
#include <string>

#include "cli/command_line.hpp"
#include "cli/levels_tool.hpp"
#include "cli/pairing_options.hpp"
#include <vector>
#include "core/nucleon_kind.hpp"
#include "woods_saxon/records.hpp"

namespace emass {

// The one place where the option spellings are fixed. An entry holds the name, its other spellings
// and, for an option that takes no value, false; levelsOptionsOf asks for options by the first
// name.
const std::vector<cli::OptionSpec>& levelsOptionTable() {
    static const std::vector<cli::OptionSpec> options = {
        {"--A", {"--a"}},      {"--Z", {"--z"}},        {"--kind", {}},     {"--set", {}},
        {"--beta2", {}},       {"--beta3", {}},         {"--beta4", {}},    {"--beta5", {}},
        {"--beta6", {}},       {"--depth", {}},         {"--radius", {}},   {"--diffuseness", {}},
        {"--lambda", {}},      {"--labels", {}, false}, {"--equilibrium", {}, false},
        {"--from", {}},        {"--pairing", {}},       {"--pairing-gap", {}}};
    return options;
}

LevelsOptions levelsOptionsOf(const cli::ParsedLine& c) {
    if (!c.positional.empty()) throw cli::UsageError("unexpected argument \"" + c.positional.front() + "\"");
    LevelsOptions o;
    // An absent option gives nullopt rather than 0, so the optional fields keep "not given" apart
    // from a given 0.
    const auto real = [&](const char* name) -> std::optional<double> {
        if (const auto v = c.value(name)) return cli::realOption(c.as(name), *v);
        return std::nullopt;
    };
    if (!c.has("--A") || !c.has("--Z") || !c.has("--kind")) throw cli::UsageError("--A, --Z and --kind are required");
    // These wide bounds only keep the narrowing to int and the later A - Z from overflowing: the
    // largest difference is 200000. Whether the nucleus can be computed is checked at the end.
    o.A = static_cast<int>(cli::wholeOption(c.as("--A"), *c.value("--A"), -100000, 100000));
    o.Z = static_cast<int>(cli::wholeOption(c.as("--Z"), *c.value("--Z"), -100000, 100000));
    const std::string kind = *c.value("--kind");
    if (kind == "neutron") o.kind = Neutron;
    else if (kind == "proton") o.kind = Proton;
    else throw cli::UsageError("--kind is neutron or proton, not '" + kind + "'");
    if (const auto set = c.value("--set")) {
        if (*set != "KR" && *set != "KR*") throw cli::UsageError("--set is KR or KR*, not '" + *set + "'");
        o.set = *set;
    }
    const char* betas[] = {"--beta2", "--beta3", "--beta4", "--beta5", "--beta6"};
    // Index k holds beta(k + 2). A missing coefficient is 0, so a line without any of them
    // describes a sphere.
    for (int k = 0; k < 5; ++k) o.beta[k] = real(betas[k]).value_or(0.0);
    o.equilibrium = c.has("--equilibrium");
    o.from = c.value("--from");
    if (o.equilibrium && o.from) throw cli::UsageError("--equilibrium and --from each give the shape: take one");
    if (o.equilibrium || o.from) {
        // Asks whether the option is present, not what it holds: --beta2 0 beside --equilibrium is
        // refused too.
        for (const char* beta : betas) {
            if (c.has(beta)) {
                throw cli::UsageError(std::string(c.as(beta)) + " and " +
                                      (o.equilibrium ? "--equilibrium" : "--from") + " each give the shape: take one");
            }
        }
    }
    o.depth = real("--depth");
    o.radius = real("--radius");
    o.diffuseness = real("--diffuseness");
    o.lambda = real("--lambda");
    o.labels = c.has("--labels");
    o.pairing = pairingOptions(c.value("--pairing"), c.value("--pairing-gap"));
    // The shell correction fills the lowest levels pairwise and reads 272 of
    // them: each kind needs 2 .. 542 nucleons.
    const int N = o.A - o.Z;
    // A = 208, Z = 82 leaves N = 126 and passes; A = 3, Z = 2 leaves N = 1 and is refused.
    if (o.Z < 2 || N < 2 || o.Z > 542 || N > 542) {
        throw cli::UsageError("Z and N = A - Z must lie between 2 and 542");
    }
    // The negated comparison refuses zero and would also refuse a NaN, which x <= 0 would let
    // through.
    if (o.radius && !(*o.radius > 0.0)) throw cli::UsageError("--radius must be positive");
    if (o.diffuseness && !(*o.diffuseness > 0.0)) throw cli::UsageError("--diffuseness must be positive");
    return o;
}

std::optional<LevelsOptions> parseLevelsOptions(int argc, const char* const* argv) {
    // argv + 1 skips the word "levels", so argc must be at least 1.
    const cli::ParsedLine c =
        cli::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), levelsOptionTable());
    // --version gives nothing too, and both return before the required options are looked for.
    if (c.help || c.version) return std::nullopt;
    return levelsOptionsOf(c);
}

}  // namespace emass

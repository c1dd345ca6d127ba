/*
 * Turns the texts of the two pairing options into settings, method first, because a gap is
 * accepted only once the method has enabled pairing.
 */
#include "cli/pairing_options.hpp"

#include "io/free_form.hpp"

namespace emass {

PairingSettings pairingOptions(const std::optional<std::string>& method, const std::optional<std::string>& gap) {
    const auto refuse = [](const std::string& message) { throw cli::UsageError(message); };
    PairingSettings p;
    if (method) {
        const std::optional<PairingMethod> m = pairingMethodNamed(*method);
        // refuse always throws, so *m is read only when it holds a method.
        if (!m) refuse("--pairing takes bcs, lipkin-nogami or none, not \"" + *method + "\"");
        p.method = *m;
    }
    if (gap) {
        if (!p.enabled()) refuse("--pairing-gap is for --pairing bcs or lipkin-nogami only");
        double v = 0.0;
        if (!io::parseFreeFormReal(*gap, v)) refuse("--pairing-gap: \"" + *gap + "\" is not a number");
        // 20 passes, 0 does not, and a NaN fails too.
        if (!(v > 0.0 && v <= 20.0)) refuse("--pairing-gap: " + *gap + " MeV is outside (0, 20]");
        p.gapConstant = v;
    }
    return p;
}

}  // namespace emass

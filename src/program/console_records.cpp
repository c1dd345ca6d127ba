/*
 * Turns each calculation event into its console text. Every event type has its own overload of
 * text, which holds the layout of that record. consoleRecord lets std::visit pick the overload
 * from the type the event holds, and ConsoleRecords::note sends the result to its stream. An event
 * type without an overload here stops the build at that visit.
 */
#include "program/console_records.hpp"

#include <type_traits>
#include <vector>

#include "core/nucleon_kind.hpp"
#include "io/fortran_format.hpp"

namespace emass {
namespace {

std::string freeFormLine(const std::string& text) { return io::freeFormRecord({io::FormatValue(text)}); }

// Any kind other than Proton reads as neutrons. The trailing blank separates the phrase from the
// words its callers append.
std::string ofKind(int kind) { return kind == Proton ? "OF THE PROTONS " : "OF THE NEUTRONS "; }

std::string text(const EvaluationTrace& t) {
    return io::formatRecord("1X, 2F6.0, 4F8.3, 20F15.4",
                            {t.A, t.Z, t.beta2, t.beta3, t.beta4, t.beta6, t.Esh, t.energy});
}

std::string text(const EnergyNotFinite& e) {
    return freeFormLine(e.notANumber ? "THE ENERGY IS NOT A NUMBER AT THIS SHAPE"
                                     : "THE ENERGY IS INFINITE AT THIS SHAPE");
}

std::string text(const SearchMinimum& m) {
    std::vector<io::FormatValue> values{m.energy, m.Esh};
    // Only the first NDIM components are printed: with NDIM 2 the line holds four numbers, the
    // energy, Esh and two components.
    for (int k = 0; k < m.NDIM; ++k) values.emplace_back(m.shape[static_cast<std::size_t>(k)]);
    return io::formatRecord("1X, 20F12.4", values);
}

std::string text(const BlockNotConverged& b) {
    // The two leading slashes put two empty lines before the message.
    return io::formatRecord("/, /, 1X, \"NO CONVERGENCE IN QL  N =\", I3, /, /, /",
                            {static_cast<long long>(b.dimension)});
}

std::string text(const ShellCorrectionNotConverged& s) {
    return io::formatRecord(
        "1X, 'SHELL CORRECTION NOT CONVERGED: KIND', I2, ', PASSES', I4, ', LAMBDA', F12.4, ', COUNT', F10.4",
        {static_cast<long long>(s.kind), static_cast<long long>(s.passes), static_cast<double>(s.fermiLevel),
         static_cast<double>(s.count)});
}

std::string text(const SpectrumNotSound& s) {
    switch (s.reason) {
    case SpectrumNotSound::Reason::BlockNotConverged:
        return freeFormLine("THE SINGLE-PARTICLE SPECTRUM " + ofKind(s.kind) + "DID NOT CONVERGE");
    case SpectrumNotSound::Reason::LevelNotFinite:
        return freeFormLine("A SINGLE-PARTICLE LEVEL " + ofKind(s.kind) + "IS NOT FINITE");
    case SpectrumNotSound::Reason::ShellCorrectionNotFinite:
        return freeFormLine("THE SHELL CORRECTION " + ofKind(s.kind) + "IS NOT FINITE");
    }
    // Reached only by a reason outside the cases above; the record is then empty.
    return {};
}

std::string text(const BisectionOutOfRange&) { return io::formatRecord("/, /, /, 1X, \"BISEC OUT OF RANGE\", /, /, /", {}); }

}  // namespace

std::string consoleRecord(const CalculationEvent& event) {
    return std::visit([](const auto& e) { return text(e); }, event);
}

void ConsoleRecords::note(const CalculationEvent& event) { *out_ << consoleRecord(event); }

}  // namespace emass

#pragma once
// What the calculation of a nucleus says while it runs, as values: the
// values of every energy evaluation and of every search's minimum, the
// records of the microscopic part (a block whose eigenvalues did not
// converge, a shell correction whose Fermi level did not converge) and the
// explanation that comes just before a stop. The layers of the physics
// hand these to an EventSink as they happen and never make text of them;
// the program turns them into console lines in one place
// (program/console_records.hpp), and the memo of microscopic results keeps
// them as they are to give them again for a repeated request.
#include <bit>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/shape_vector.hpp"

namespace emass {

// One evaluation of the total energy: the nucleus, the shape coefficients it
// was formed at (beta2 held to +-0.6), the shell part Esh and the energy.
struct EvaluationTrace {
    double A = 0.0, Z = 0.0;
    double beta2 = 0.0, beta3 = 0.0, beta4 = 0.0, beta6 = 0.0;
    double Esh = 0.0;
    double energy = 0.0;
    friend bool operator==(const EvaluationTrace&, const EvaluationTrace&) = default;
};

// Just before the stop "ENERGYNAN": the energy of the last trace is not a
// number (or else infinite).
struct EnergyNotFinite {
    bool notANumber = true;
    friend bool operator==(const EnergyNotFinite&, const EnergyNotFinite&) = default;
};

// The minimum a shape search ended on: its energy, shell part and the first
// NDIM components of its shape.
struct SearchMinimum {
    double energy = 0.0;
    double Esh = 0.0;
    int NDIM = 0;
    ShapeVector shape{};
    friend bool operator==(const SearchMinimum&, const SearchMinimum&) = default;
};

// A block of the single-particle Hamiltonian whose eigenvalues did not
// converge; its (meaningless) levels still enter the list.
struct BlockNotConverged {
    int dimension = 0;
    friend bool operator==(const BlockNotConverged&, const BlockNotConverged&) = default;
};

// The smoothed Fermi level of a shell correction was not found within the
// pass limit: the value of the last pass is used.
struct ShellCorrectionNotConverged {
    int kind = 0;  // 0 = neutrons, 1 = protons
    int passes = 0;
    float fermiLevel = 0.0f;
    float count = 0.0f;  // the smoothed particle number at that level
    // The same record when every field has the same bits (a NaN level, as
    // of a spectrum of NaN, is the same record again).
    friend bool operator==(const ShellCorrectionNotConverged& a, const ShellCorrectionNotConverged& b) {
        return a.kind == b.kind && a.passes == b.passes &&
               std::bit_cast<std::uint32_t>(a.fermiLevel) == std::bit_cast<std::uint32_t>(b.fermiLevel) &&
               std::bit_cast<std::uint32_t>(a.count) == std::bit_cast<std::uint32_t>(b.count);
    }
};

// Just before the stop "QLNOCONV", "LEVELNAN" or "SHELLNAN": why the
// spectrum of the kind cannot be trusted.
struct SpectrumNotSound {
    enum class Reason { BlockNotConverged, LevelNotFinite, ShellCorrectionNotFinite };
    int kind = 0;  // 0 = neutrons, 1 = protons
    Reason reason = Reason::BlockNotConverged;
    friend bool operator==(const SpectrumNotSound&, const SpectrumNotSound&) = default;
};

// Just before the stop "BISEC": the slope of the surface distance has the
// same sign at both ends of the bisection interval.
struct BisectionOutOfRange {
    friend bool operator==(const BisectionOutOfRange&, const BisectionOutOfRange&) = default;
};

using CalculationEvent = std::variant<EvaluationTrace, EnergyNotFinite, SearchMinimum, BlockNotConverged,
                                      ShellCorrectionNotConverged, SpectrumNotSound, BisectionOutOfRange>;

// Where the events of a calculation go, in the order they happen.
class EventSink {
public:
    virtual void note(const CalculationEvent& event) = 0;

protected:
    ~EventSink() = default;
};

// A sink that keeps the events it is given, in order.
class EventList final : public EventSink {
public:
    void note(const CalculationEvent& event) override { events.push_back(event); }
    // Gives every kept event to `to`, in order.
    void passTo(EventSink& to) const {
        for (const CalculationEvent& e : events) to.note(e);
    }
    void clear() { events.clear(); }
    std::vector<CalculationEvent> events;
};

// A sink that drops what it is given (a run without trace lines).
class DiscardedEvents final : public EventSink {
public:
    void note(const CalculationEvent&) override {}
};

}  // namespace emass

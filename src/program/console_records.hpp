#pragma once
// The console text of what the calculation of a nucleus notes
// (core/calculation_events.hpp): the trace line of every energy
// evaluation, the line of every search's minimum, the records of the
// microscopic part and the explanation before a stop. This is the one place
// where that text is made; the layers of the physics give values only.
#include <ostream>
#include <string>

#include "core/calculation_events.hpp"

namespace emass {

// The console text of one event: one record, ending in a newline (some
// records begin or end with empty lines of their own).
std::string consoleRecord(const CalculationEvent& event);

// A sink that writes the console text of every event to a stream as it
// comes (the console, or a buffer in the order of the run).
class ConsoleRecords final : public EventSink {
public:
    explicit ConsoleRecords(std::ostream& out) : out_(&out) {}
    void note(const CalculationEvent& event) override;

private:
    std::ostream* out_;
};

}  // namespace emass

#pragma once
// The progress line of a long run: one line on a terminal, rewritten in
// place ('\r'), with the nuclei done of the total, the nucleus being
// computed, the time taken and an estimate of the time left.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace emass {

class ProgressLine {
public:
    // `out` nullptr: no line at all. `alreadyDone` nuclei were kept from an
    // earlier run; the estimate uses only the nuclei computed in this one.
    // `now` gives seconds since a fixed start.
    ProgressLine(std::ostream* out, std::size_t total, std::size_t alreadyDone, std::function<double()> now);

    // The nucleus (A, Z) is being computed.
    void started(long long A, long long Z);
    // One more nucleus is done.
    void finished();
    // Takes the line away (before other text is written to the terminal and
    // at the end of the run); the next update draws it again.
    void clear();
    // Draws the line as it stands now.
    void draw();

    // The text of the line (without '\r'), for the present state.
    std::string text() const;

private:
    std::ostream* out_;
    std::size_t total_;
    std::size_t alreadyDone_;
    std::size_t done_;
    std::function<double()> now_;
    double start_;
    long long A_ = 0, Z_ = 0;
    bool hasCurrent_ = false;
    std::size_t drawnLength_ = 0;
};

// Seconds as h:mm:ss (or m:ss below an hour).
std::string clockTime(double seconds);

// Seconds since some fixed start; the progress line's clock.
using SecondsClock = std::function<double()>;
SecondsClock steadySecondsClock();

// What the program's entry knows of its surroundings.
struct RunEnvironment {
    bool errorsIsTerminal = false;  // standard error is a terminal: show the progress line
    SecondsClock clock = steadySecondsClock();
    // Optional: told the index of every nucleus written whole by a run of
    // `emass run` (in the thread that writes), e.g. for a progress bar of a
    // run started from Python.
    std::function<void(std::size_t index)> nucleusWritten{};
};

}  // namespace emass

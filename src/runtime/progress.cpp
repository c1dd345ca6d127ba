/*
 * Keeps one terminal line rewritten in place while a run goes on. started() and finished() change
 * the counters and redraw; draw() takes its words from text(). drawnLength_, the width now on the
 * terminal, links draw() and clear(): the one pads over a longer earlier line, the other blanks
 * it.
 */
#include "runtime/progress.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace emass {

std::string clockTime(double seconds) {
    // Zero, negative and NaN times give 0:00. Rounding comes before the split, so 59.6 gives 1:00
    // and not 0:60.
    const long long s = seconds > 0 ? static_cast<long long>(std::llround(seconds)) : 0;
    char buf[64];
    if (s >= 3600) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    }
    return buf;
}

SecondsClock steadySecondsClock() {
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

// now_ is declared before start_, so the clock is in place when it is first read.
ProgressLine::ProgressLine(std::ostream* out, std::size_t total, std::size_t alreadyDone,
                           std::function<double()> now)
    : out_(out), total_(total), alreadyDone_(alreadyDone), done_(alreadyDone), now_(std::move(now)),
      start_(now_()) {}

std::string ProgressLine::text() const {
    const double elapsed = now_() - start_;
    std::string t = "emass: " + std::to_string(done_) + "/" + std::to_string(total_) + " nuclei done";
    if (hasCurrent_ && done_ < total_) t += ", at A = " + std::to_string(A_) + ", Z = " + std::to_string(Z_);
    t += ", " + clockTime(elapsed) + " taken";
    // With 4 kept, 6 of 10 done and 60 s taken, 2 were computed at 30 s each, so the 4 left need
    // about 2:00.
    const std::size_t computed = done_ - alreadyDone_;
    if (computed > 0 && done_ < total_) {
        const double perNucleus = elapsed / static_cast<double>(computed);
        t += ", about " + clockTime(perNucleus * static_cast<double>(total_ - done_)) + " left";
    }
    return t;
}

void ProgressLine::draw() {
    if (!out_) return;
    const std::string t = text();
    std::string line = "\r" + t;
    // Blanks over the rest of a longer earlier line.
    if (drawnLength_ > t.size()) line.append(drawnLength_ - t.size(), ' ');
    drawnLength_ = t.size();
    *out_ << line;
    out_->flush();
}

void ProgressLine::clear() {
    if (!out_ || drawnLength_ == 0) return;
    *out_ << '\r' << std::string(drawnLength_, ' ') << '\r';
    out_->flush();
    drawnLength_ = 0;
}

void ProgressLine::started(long long A, long long Z) {
    A_ = A;
    Z_ = Z;
    hasCurrent_ = true;
    draw();
}

void ProgressLine::finished() {
    if (done_ < total_) ++done_;
    draw();
}

}  // namespace emass

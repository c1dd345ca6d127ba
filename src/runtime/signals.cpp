#include "runtime/signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace emass::signals {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

constexpr int kTerminating = 1 << 30;  // set once the process has committed to ending

// The number of result records being written, plus kTerminating once a
// handler or a writer has claimed the end of the process. Shared with the
// signal handler, hence atomic.
std::atomic<int> writeState{0};
// The signal that came while a record was being written (0: none).
std::atomic<int> pendingSignal{0};

// Ends the process when no record is being written; whoever finds the count
// at zero first claims the end, so that no write can start after it.
void endIfIdle(int signalNumber) {
    int idle = 0;
    if (writeState.compare_exchange_strong(idle, kTerminating)) _exit(128 + signalNumber);
}

extern "C" void onTerminationSignal(int signalNumber) {
    // Record the signal first, then try to end: a writer that finishes in
    // between sees the record and ends the process itself.
    int none = 0;
    pendingSignal.compare_exchange_strong(none, signalNumber);
    endIfIdle(pendingSignal.load());
}

}  // namespace

void installTerminationHandlers() {
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;  // a write under way is resumed, not failed
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

ResultWriteGuard::ResultWriteGuard() {
    if (writeState.fetch_add(1) & kTerminating) {
        // Another thread's handler is ending the process: write nothing more.
        for (;;) pause();
    }
}

ResultWriteGuard::~ResultWriteGuard() {
    writeState.fetch_sub(1);
    const int signalNumber = pendingSignal.load();
    if (signalNumber != 0) endIfIdle(signalNumber);
}

}  // namespace emass::signals

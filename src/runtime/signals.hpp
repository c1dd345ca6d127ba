#pragma once
// Ending a run by a signal without leaving a partial record in a result file.
//
// Once installTerminationHandlers has run, SIGINT, SIGTERM and SIGHUP end the
// program at once with exit status 128 + the signal number, except while a
// result record is being written (a ResultWriteGuard is alive): then the
// record is completed and flushed first, and the program ends as soon as the
// last guard goes. Results already flushed stay; nothing else is written.
//
// Only lock-free atomics are shared with the handler, and it calls nothing
// but _exit; the guards work the same when several threads write.
namespace emass::signals {

// Installs the handlers; called by the program's entry only.
void installTerminationHandlers();

// Marks the writing of one result record, from before its first character
// until after its flush. Without installed handlers it has no effect.
class ResultWriteGuard {
public:
    ResultWriteGuard();
    ~ResultWriteGuard();
    ResultWriteGuard(const ResultWriteGuard&) = delete;
    ResultWriteGuard& operator=(const ResultWriteGuard&) = delete;
};

}  // namespace emass::signals

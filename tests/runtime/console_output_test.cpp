// The console is a result like EMASS.DAT: a run whose console lost output
// ends with kExitWriteError and says so, whatever else ended it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "runtime/dialogue_run.hpp"
#include "runtime/exit_status.hpp"
#include "core/errors.hpp"
#include "runtime/console_output.hpp"
#include "runtime/run_lock.hpp"

namespace {

// Takes `room` characters, then fails every write, as a full disk does.
class FullAfter : public std::streambuf {
public:
    // No put area is set up, so every character reaches overflow or xsputn at once and a full
    // console shows at the write itself, not at a later flush.
    explicit FullAfter(std::size_t room) : room_(room) {}
    std::string taken;

protected:
    int_type overflow(int_type c) override {
        // The end-of-file value is how a stream buffer reports failure; the ostream above it
        // answers by setting badbit.
        if (taken.size() >= room_) return traits_type::eof();
        taken.push_back(traits_type::to_char_type(c));
        return c;
    }
    // Keeps what still fits and returns that count. With room for 20, a write of 100 characters
    // stores 20 and returns 20; the short count makes the ostream set badbit.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize k = 0;
        while (k < n && overflow(traits_type::to_int_type(s[k])) != traits_type::eof()) ++k;
        return k;
    }

private:
    std::size_t room_;
};

TEST(ConsoleOutput, ALostWriteEndsTheRunWithAWriteError) {
    // A case passes only if the exit status is exact and the error text contains the given part.
    // An empty part is found in any text, so it asks for no message.
    struct Case {
        const char* what;
        std::function<void(std::ostream&)> run;
        bool throwing;       // the console throws on a failed write, as the program sets it
        int status;
        const char* errors;  // part of the errors
    };
    const std::vector<Case> cases = {
        {"a run that writes into a full console", [](std::ostream& c) { c << std::string(100, 'x'); }, false,
         emass::kExitWriteError, "emass: write error: standard output cannot be written"},
        {"the same, ended by the console's exception",
         [](std::ostream& c) {
             // With exceptions switched on, this insertion already throws, as only 20 of the 100
             // characters fit. The failure below it is reached only if neither the write nor the
             // flush throws.
             c << std::string(100, 'x');
             c.flush();
             ADD_FAILURE() << "the console did not throw";
         },
         true, emass::kExitWriteError, "standard output cannot be written"},
        {"a stop whose stop text the console cannot take",
         [](std::ostream& c) {
             // Leaves 5 of the 20 places free. The stop must still be named among the errors, but
             // the status becomes that of the lost output.
             c << std::string(15, 'x');  // the stop text does not fit after these
             throw emass::StopError("RSURNEGA");
         },
         true, emass::kExitWriteError, "emass: the run stopped with RSURNEGA"},
        {"a read error and a lost console",
         [](std::ostream& c) {
             // This console does not throw, so the loss only sets badbit and the read error is
             // what leaves the run. The write error still decides the status, while the read
             // error's text is kept.
             c << std::string(100, 'x');
             throw emass::ReadError("console", "line 1: bad");
         },
         false, emass::kExitWriteError, "emass: read error: console: line 1: bad"},
        {"a run that fits", [](std::ostream& c) { c << "fits"; }, false, 0, ""},
        {"another run in the folder",
         [](std::ostream&) { throw emass::RunLockedError("another run is writing in x"); }, true, emass::kExitLocked,
         "emass: another run is writing in x"},
    };
    for (const Case& c : cases) {
        // Each case gets its own buffer of 20 characters, so what one case writes takes no room
        // from the next.
        FullAfter full(20);
        std::ostream console(&full);
        // Must be set before the run starts, since the cases that expect an exception rely on the
        // first failed write throwing.
        if (c.throwing) console.exceptions(std::ios::badbit);
        std::ostringstream errors;
        const int status = emass::runWithExitStatus([&] { c.run(console); }, console, errors);
        EXPECT_EQ(status, c.status) << c.what << ": " << errors.str();
        EXPECT_NE(errors.str().find(c.errors), std::string::npos) << c.what << ": " << errors.str();
        // The exception a failed console write throws must be reported as a write error, not fall
        // through to the report for unexpected exceptions.
        EXPECT_EQ(errors.str().find("internal error"), std::string::npos) << c.what << ": " << errors.str();
        // Once told, the console no longer throws (the program's end flushes it).
        EXPECT_EQ(console.exceptions(), status == emass::kExitWriteError ? std::ios::goodbit
                                                                          : (c.throwing ? std::ios::badbit
                                                                                        : std::ios::goodbit))
            << c.what;
    }
}

TEST(ConsoleOutput, TheStatusOfAToolIsKeptWhenTheConsoleIsWhole) {
    std::ostringstream console, errors;
    console << "levels";
    // A whole console leaves a nonzero status of the tool as it is and adds no message. The empty
    // errors checked next also ensure that the text searched for below comes from the second call
    // alone.
    EXPECT_EQ(emass::consoleCheckedStatus(3, console, errors), 3);
    EXPECT_EQ(errors.str(), "");
    // Without any room the first character already fails, so even a status of 0 has to give way to
    // the write error.
    FullAfter full(0);
    std::ostream lost(&full);
    lost << "x";
    EXPECT_EQ(emass::consoleCheckedStatus(0, lost, errors), emass::kExitWriteError);
    EXPECT_NE(errors.str().find("the console output of this run is incomplete"), std::string::npos);
}

}  // namespace

#include "runtime/console_output.hpp"

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "core/errors.hpp"

namespace emass {

bool consoleHasFailed(std::ostream& console) {
    try {
        if (console.good()) console.flush();
    } catch (const std::exception&) {
        // The console throws on a failed write (the program's entry asks it
        // to); its state says the same.
    }
    if (!console.bad() && !console.fail()) return false;
    // What is left in its buffer is lost; the flush at the program's end
    // must not throw again.
    console.exceptions(std::ios::goodbit);
    return true;
}

int consoleCheckedStatus(int status, std::ostream& console, std::ostream& errors, int reason, const char* prefix) {
    errno = 0;
    if (!consoleHasFailed(console)) return status;
    if (reason == 0) reason = errno;
    errors << prefix << ": write error: standard output cannot be written";
    if (reason != 0) errors << " (" << std::error_code(reason, std::generic_category()).message() << ")";
    errors << "; the console output of this run is incomplete\n";
    errors.flush();
    return kExitWriteError;
}

}  // namespace emass

namespace emass {

WatchedConsole::WatchedConsole(std::ostream& console, OverflowWatch& watch)
    : std::ostream(nullptr), buffer_(console, watch) {
    rdbuf(&buffer_);
    exceptions(console.exceptions());
}

WatchedConsole::Buffer::int_type WatchedConsole::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize WatchedConsole::Buffer::xsputn(const char* s, std::streamsize n) {
    console_.write(s, n);  // throws when the console is set to throw
    if (!console_) return 0;
    watch_.consoleText(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
}

int WatchedConsole::Buffer::sync() {
    console_.flush();
    return console_ ? 0 : -1;
}

}  // namespace emass

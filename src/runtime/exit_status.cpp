#include "runtime/exit_status.hpp"

#include <exception>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"

namespace emass {

int runWithExitStatus(const std::function<void()>& run, std::ostream& console, std::ostream& errors) {
    try {
        run();
        console.flush();
        return 0;
    } catch (const StopError& e) {
        console << io::freeFormRecord({io::FormatValue(e.stopText())});
        console.flush();
        return kExitStop;
    } catch (const ReadError& e) {
        console.flush();
        errors << "emass: read error: " << e.what() << '\n';
        return kExitReadError;
    } catch (const WriteError& e) {
        console.flush();
        errors << "emass: write error: " << e.what() << '\n';
        return kExitWriteError;
    } catch (const std::exception& e) {
        console.flush();
        errors << "emass: internal error: " << e.what() << '\n';
        return kExitInternal;
    }
}

}  // namespace emass

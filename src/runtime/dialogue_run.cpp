#include "runtime/dialogue_run.hpp"

#include <exception>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "io/free_form.hpp"
#include "program/dialogue.hpp"
#include "program/nucleus_details.hpp"

namespace emass {

void runProgram(std::istream& in, std::ostream& console, const std::filesystem::path& workDir,
                const NucleusMethods& methods, int jobs, const std::optional<std::string>& details) {
    io::FreeFormReader answers(in, "console");
    RunFiles files;
    // Created before the first question, as EMASS.DAT is; its header follows
    // once the dialogue has fixed the set.
    if (details) {
        files.detailsName = *details;
        files.details.open(*details, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!files.details) throw WriteError(*details, "cannot be created");
    }
    const std::optional<RunSettings> settings = runDialogue(answers, console, workDir, files);
    if (!settings) return;
    if (details) writeResult(files.details, details->c_str(), detailsFileHeader(*settings));
    runNucleusLoop(*settings, files, answers, console, methods, jobs);
}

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

/*
 * Gives the analysis commands their experimental masses, prints file warnings and commits staged
 * files after the output. The source text built with the masses is meant for the notes of a
 * command.
 */
#include "cli/command_support.hpp"

#include "io/message_text.hpp"
#include "program/mass_table.hpp"
#include "runtime/console_output.hpp"
#include "runtime/run_record.hpp"

namespace emass::cli {

analysis::Experiment experimentFor(const analysis::EmassFile& file, const std::optional<std::string>& reference,
                                   bool estimates) {
    if (!reference) {
        // Only masses and source are set here; with no table read there are no uncertainties or
        // digest to give.
        return {analysis::fileExperimentalMassExcesses(file),
                "Mexp of the rows of " + file.name + " whose nucleus was in the run's mass table (Eexp and Mexp not both 0)"};
    }
    // Read once: a table through a pipe has the digest of what was read.
    const std::string text = MassTable::readFile(*reference, *reference);
    // The table is parsed from the text already in memory, and the digest below is taken of that
    // same text.
    const MassTable table(text, *reference, estimates);
    std::string source = "mass excesses of " + io::escapedName(*reference) + " (" + massTableFormName(table.form());
    if (table.form() == MassTableForm::massEvaluation) {
        source += estimates ? ", estimated values included" : ", estimated values left out";
    }
    return {analysis::tableMassExcesses(table), source + ")", analysis::tableMassUncertainties(table),
            textDigest(text)};
}

void reportWarnings(const analysis::EmassFile& file, std::ostream& err) {
    for (const std::string& w : file.warnings) err << "warning: " << w << '\n';
}

void commitAfterOutput(std::ostream& out, io::StagedFiles& files, std::ostream& errors, const std::string& prefix,
                       const std::string& names) {
    // The check must come before commit(), which would otherwise leave a new file beside a lost
    // output.
    if (consoleHasFailed(out)) {
        errors << prefix << ": " << names << " not written: standard output cannot be written\n";
        return;  // the staged files go with `files`
    }
    files.commit();
}

}  // namespace emass::cli

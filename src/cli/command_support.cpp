#include "cli/command_support.hpp"

#include "program/mass_table.hpp"

namespace emass::cli {

analysis::Experiment experimentFor(const analysis::EmassFile& file, const std::optional<std::string>& reference,
                                   bool estimates) {
    if (!reference) {
        return {analysis::fileExperimentalMassExcesses(file),
                "Mexp of the rows of " + file.name + " whose nucleus was in the run's mass table (Eexp and Mexp not both 0)"};
    }
    const MassTable table = MassTable::load(*reference, estimates);
    std::string source = "mass excesses of " + *reference + " (" + massTableFormName(table.form());
    if (table.form() == MassTableForm::massEvaluation) {
        source += estimates ? ", estimated values included" : ", estimated values left out";
    }
    return {analysis::tableMassExcesses(table), source + ")", analysis::tableMassUncertainties(table)};
}

void reportWarnings(const analysis::EmassFile& file, std::ostream& err) {
    for (const std::string& w : file.warnings) err << "warning: " << w << '\n';
}

}  // namespace emass::cli

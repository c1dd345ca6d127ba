#pragma once
// The tables of `emass derive`: the derived quantities of every nucleus of
// an EMASS.DAT, and the rows of EMASS.DAT themselves with named columns.
#include <string>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "analysis/table_output.hpp"

namespace emass::analysis {

// Where the experimental mass excesses come from, for the notes.
struct Experiment {
    MassExcesses masses;
    std::string source;  // e.g. "Mexp of the measured rows of EMASS.DAT"
};

// One row per row of the file: A, Z, N, Beta2, Esh, M_th, M_exp, M_diff and,
// for every quantity, its _th, _exp and _diff (theory - experiment).
OutputTable derivedTable(const EmassFile& file, const Experiment& experiment);

// The rows of the file: A, Z, N and the columns of its NDIM; Eexp and Mexp
// missing where the nucleus was not measured, Eth, Mth, the shape and Esh
// missing where no energy below 100 MeV was found.
OutputTable rowsTable(const EmassFile& file);

}  // namespace emass::analysis

#pragma once
// The corrected table of `emass correct` (a row per computed nucleus, its
// corrected mass and the derived quantities with their error bars), and the
// reading back of its CSV (one header line of names, a row per nucleus), for
// `emass stats` on corrected masses.
#include <string>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "analysis/table_output.hpp"
#include "correction/correction_model.hpp"

namespace emass::correction {

// The corrected table of every computed row of `file`: A, Z, N, Beta2,
// trained (1 for a training nucleus), distance, M_th, M_exp, M_correction,
// M_corrected, M_corrected_err, and for each quantity of
// analysis::kQuantities its _th, _exp, _corrected and _corrected_err.
// `experiment` gives the _exp columns (empty: none known).
analysis::OutputTable correctedTable(const analysis::EmassFile& file, const Correction& c,
                                     const analysis::MassExcesses& experiment, const std::string& experimentSource,
                                     Workers* workers = nullptr);

// The columns a corrected table starts with.
inline constexpr const char* kCorrectedTableHeader =
    "A,Z,N,Beta2,trained,distance,M_th,M_exp,M_correction,M_corrected,M_corrected_err";

bool isCorrectedTable(const std::string& text);

struct CorrectedTable {
    // Its nuclei as rows of a result table: A, Z, Beta2, the Eth of M_th,
    // and M_exp where given (Eexp and Mexp missing otherwise).
    analysis::EmassFile rows;
    analysis::MassExcesses corrected;  // M_corrected by (Z, N)
};

// Throws ReadError naming the file and the line for a row that is not of
// the header's layout or a value that is not a number.
CorrectedTable readCorrectedTable(const std::string& text, const std::string& name);

}  // namespace emass::correction

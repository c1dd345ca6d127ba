#pragma once
// Reading back the CSV of `emass correct --csv` (one header line of names,
// a row per nucleus), for `emass stats` on corrected masses.
#include <string>

#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"

namespace emass::correction {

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

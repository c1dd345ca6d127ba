#pragma once
// The records of EMASS.DAT and the console summary of a nucleus, as text.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/model_parameters.hpp"
#include "core/shape_vector.hpp"

namespace emass {

// The set label, the rule and the two parameter lines (written once the set
// is fixed).
std::string parameterHeader(std::string_view setLabel, const ModelParameters& p);

// The empty record, the column header line of NDIM, the empty record and the
// rule (written after the proton-number range is read). For an NDIM outside
// 1 to 4 the column header line is left out.
std::string columnHeader(int NDIM);

// The layout of a row: 1X, 2I6 (A and Z), then the NDIM shape coefficients
// and the five values of RowValue, each F12.4.
inline constexpr std::size_t kRowKeyWidth = 13;
inline constexpr std::size_t kRowFieldWidth = 12;
enum class RowValue { Esh, Eexp, Eth, Mexp, Mth };
// The characters of a row without its line end.
std::size_t resultRowLength(int NDIM);
// The first column (0-based) of a value of a row.
std::size_t resultRowColumn(int NDIM, RowValue value);

// One row: A, Z, bestShape(1..NDIM), bestEsh, Eexp, Eth, Mexp, Mth.
std::string resultRow(int NDIM, double A, double Z, const ShapeVector& bestShape, double bestEsh, double Eexp,
                      double Eth, double Mexp, double Mth);

// The console summary of a nucleus: rule, caption and the values line.
std::string nucleusSummary(int NDIM, double bestEnergy, double Eexp, double bestEsh, const ShapeVector& bestShape);

// Truncation toward zero to an integer for printing; values beyond the
// integer range are held at its ends (they print as asterisks anyway).
long long truncatedForPrinting(double x);

}  // namespace emass

#pragma once
// The records of EMASS.DAT and the console summary of a nucleus, as text.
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

// One row: A, Z, bestShape(1..NDIM), bestEsh, Eexp, Eth, Mexp, Mth.
std::string resultRow(int NDIM, double A, double Z, const ShapeVector& bestShape, double bestEsh, double Eexp,
                      double Eth, double Mexp, double Mth);

// The console summary of a nucleus: rule, caption and the values line.
std::string nucleusSummary(int NDIM, double bestEnergy, double Eexp, double bestEsh, const ShapeVector& bestShape);

// Truncation toward zero to an integer for printing; values beyond the
// integer range are held at its ends (they print as asterisks anyway).
long long truncatedForPrinting(double x);

}  // namespace emass

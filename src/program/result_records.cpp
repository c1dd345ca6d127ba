#include "program/result_records.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "io/fortran_format.hpp"

namespace emass {
namespace {

using io::FormatValue;
using io::formatRecord;
using io::freeFormRecord;

std::string text(std::string_view s) { return freeFormRecord({FormatValue(std::string(s))}); }

const char* const kRule54 = "======================================================";
const char* const kRule52 = "====================================================";

void checkNDIM(int NDIM) {
    if (NDIM < 1 || NDIM > 4) throw std::invalid_argument("NDIM must be 1 to 4");
}

}  // namespace

long long truncatedForPrinting(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9.2e18) return 9200000000000000000LL;
    if (x <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(x);
}

std::string parameterHeader(std::string_view setLabel, const ModelParameters& p) {
    std::string out = text(setLabel);
    out += text(kRule54);
    out += text("av,  as,  ac,  csym,  kappa,  apair,  g1,  g2,  c1 ");
    out += formatRecord("1X, 6F9.4, 3F9.5", {p.av, p.as, p.ac, p.csym, p.kappa, p.apair, p.g1, p.g2, p.c1});
    out += text("V0,  R0,  A0,  Xlam0,  ZCOUL, IMIRR  ");
    out += formatRecord("1X, 4F9.4, 2I6", {p.V0, p.R0, p.A0, p.Xlam0, truncatedForPrinting(p.ZCOUL),
                                           static_cast<long long>(p.IMIRR)});
    return out;
}

std::string columnHeader(int NDIM) {
    std::string out = freeFormRecord({});
    switch (NDIM) {
    case 1: out += text("   A,   Z,    Beta2,     Esh,     Eexp,  \tEth,      Mexp,     Mth"); break;
    case 2: out += text("   A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth"); break;
    case 3: out += text("   A,   Z,   Beta2,   Beta4,   Beta6,   Esh,     Eexp,   Eth,   Mexp,   Mth"); break;
    case 4: out += text("  A,  Z,  Beta2,  Beta3,  Beta4,  Beta6,  Esh,     Eexp,   Eth,   Mexp,   Mth"); break;
    default: break;
    }
    out += freeFormRecord({});
    out += text(kRule54);
    return out;
}

std::size_t resultRowLength(int NDIM) {
    checkNDIM(NDIM);
    return kRowKeyWidth + kRowFieldWidth * static_cast<std::size_t>(NDIM + 5);
}

std::size_t resultRowColumn(int NDIM, RowValue value) {
    checkNDIM(NDIM);
    return kRowKeyWidth + kRowFieldWidth * static_cast<std::size_t>(NDIM + static_cast<int>(value));
}

std::string resultRow(int NDIM, double A, double Z, const ShapeVector& bestShape, double bestEsh, double Eexp,
                      double Eth, double Mexp, double Mth) {
    checkNDIM(NDIM);
    static constexpr const char* kLayouts[] = {"1X, 2I6, 7F12.4", "1X, 2I6, 10F12.4", "1X, 2I6, 10F12.4",
                                               "1X, 2I6, 12F12.4"};
    std::vector<FormatValue> v;
    v.reserve(2 + static_cast<std::size_t>(NDIM) + 5);
    v.emplace_back(truncatedForPrinting(A));
    v.emplace_back(truncatedForPrinting(Z));
    for (int i = 0; i < NDIM; ++i) v.emplace_back(bestShape[static_cast<std::size_t>(i)]);
    for (double x : {bestEsh, Eexp, Eth, Mexp, Mth}) v.emplace_back(x);
    return formatRecord(kLayouts[NDIM - 1], v);
}

std::string nucleusSummary(int NDIM, double bestEnergy, double Eexp, double bestEsh, const ShapeVector& bestShape) {
    checkNDIM(NDIM);
    std::string out = text(kRule52);
    out += text("Eth, Eexp, ESH, BETA = ");
    std::vector<FormatValue> v{bestEnergy, Eexp, bestEsh};
    for (int i = 0; i < NDIM; ++i) v.emplace_back(bestShape[static_cast<std::size_t>(i)]);
    out += formatRecord("1X, 3F12.4, 6F8.3", v);
    return out;
}

}  // namespace emass

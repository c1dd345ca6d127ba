/*
 * Evaluates one nucleus's total energy over a fixed grid of two shape coordinates and formats the
 * results as text. The grid is built once and shared, and evaluateSurfacePoints walks an index
 * range of it, handing each value to a callback. The formatting functions return records and write
 * no file themselves. The weighted mean needs the scan's values gathered by the caller, along with
 * the reference energy Eth.
 */
#include "program/surface_scan.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "energy/total_energy.hpp"
#include "io/fortran_format.hpp"
#include "program/result_records.hpp"

namespace emass {
namespace {

// Single-precision constants widened to double, exactly: the grid values
// come from repeated addition of these.
constexpr double kX1Start = -0.36000001430511475;  // -0.36 as float
constexpr double kX2Start = -0.1599999964237213;   // -0.16 as float
constexpr double kStep = 0.019999999552965164;     // 0.02 as float

// x2 restarts at kX2Start on every outer pass, so point (i, j) has index 17 * i + j; index 18 is i
// = 1, j = 1, one step along both axes. Computing the values as start + i * step instead could
// change their last bits.
std::vector<SurfaceGridPoint> makeGrid() {
    std::vector<SurfaceGridPoint> grid;
    grid.reserve(kSurfaceGridPoints);
    double x1 = kX1Start;
    for (int i = 0; i < kSurfaceGridX1; ++i) {
        double x2 = kX2Start;
        for (int j = 0; j < kSurfaceGridX2; ++j) {
            grid.push_back({x1, x2});
            x2 += kStep;
        }
        x1 += kStep;
    }
    return grid;
}

}  // namespace

const std::vector<SurfaceGridPoint>& surfaceGrid() {
    // Built on the first call; initialization of a local static is thread-safe, and the returned
    // reference stays valid for later calls.
    static const std::vector<SurfaceGridPoint> grid = makeGrid();  // constant once made
    return grid;
}

namespace {

// A grid row: 1X, then x1, x2, E and Esh in F15.6.
constexpr std::array<io::FieldFormat, 4> kSurfaceColumns = {
    {{"BETA2", 15, 6}, {"BETA4", 15, 6}, {"ENERGY", 15, 6}, {"ESH", 15, 6}}};
constexpr std::string_view kSurfaceCaption = "     BETA2,     BETA4,    ENERGY,    ESH ";
constexpr bool surfaceCaptionNamesColumns() {
    std::array<std::string_view, kSurfaceColumns.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kSurfaceColumns[i].name;
    return captionNames(kSurfaceCaption, names);
}
static_assert(surfaceCaptionNamesColumns(), "the caption of PES.DAT must name the columns of kSurfaceColumns");
static_assert(1 + 4 * 15 == kSurfaceRowLength, "kSurfaceRowLength is the length of a grid row");

}  // namespace

std::string surfaceBlockHeader(double A, double Z) {
    using io::FormatValue;
    std::string out = io::freeFormRecord(
        {FormatValue(std::string("A, Z =")), FormatValue(truncatedForPrinting(A)), FormatValue(truncatedForPrinting(Z))});
    out += io::freeFormRecord({});
    out += io::freeFormRecord({FormatValue(std::string(kSurfaceCaption))});
    out += io::freeFormRecord({FormatValue(std::string("==============================================="))});
    return out;
}

Record surfaceRow(const SurfaceGridPoint& p, const SurfaceValue& v) {
    io::FieldRecord r = io::formatFields(1, kSurfaceColumns, {p.x1, p.x2, v.E, v.Esh});
    Record out{std::move(r.text), {}};
    // The formatter reports overflowed fields by position, so the values passed above must keep
    // the order of kSurfaceColumns.
    for (std::size_t i : r.overflowed) out.overflowed.push_back(kSurfaceColumns[i]);
    return out;
}

double weightedMeanEnergy(const std::vector<SurfaceValue>& values, double Eth) {
    double W = 0.0;
    double WE = 0.0;
    for (const SurfaceValue& v : values) {
        // Equals exp(Eth - E): a point at Eth weighs 1, one 1 MeV above it about 0.368. These two
        // alone would give a mean of about Eth + 0.27.
        const double w = std::exp((v.E - Eth) / (-1.0));
        W = W + w;
        WE = WE + w * v.E;
    }
    // An empty list gives 0 / 0, which is NaN.
    return WE / W;
}

std::string surfaceMeanRecord(double A, double Z, double Eth, double meanEnergy) {
    return io::freeFormRecord({io::FormatValue(truncatedForPrinting(A)), io::FormatValue(truncatedForPrinting(Z)),
                               io::FormatValue(Eth), io::FormatValue(meanEnergy)});
}

void evaluateSurfacePoints(EnergyContext& ctx, std::size_t first, std::size_t last,
                           const std::function<void(std::size_t, const SurfaceValue&)>& onPoint) {
    const std::vector<SurfaceGridPoint>& grid = surfaceGrid();
    ShapeVector pesShape{};  // components 3 to 10 stay 0
    // The range is not checked here: last must not exceed kSurfaceGridPoints (629), and first >=
    // last evaluates nothing.
    for (std::size_t k = first; k < last; ++k) {
        pesShape[0] = grid[k].x1;
        pesShape[1] = grid[k].x2;
        const EnergyEvaluation e = totalEnergy(ctx, pesShape);
        onPoint(k, SurfaceValue{e.energy, e.Esh});
    }
}

}  // namespace emass

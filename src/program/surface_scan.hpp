#pragma once
// The potential-energy-surface scan of one nucleus: the total energy on a
// fixed 37 x 17 grid of the first two shape coordinates, written to PES.DAT,
// and the Boltzmann-weighted mean energy over the grid, written to the
// console.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "energy/total_energy.hpp"
#include "program/result_records.hpp"

namespace emass {

inline constexpr int kSurfaceGridX1 = 37;  // outer passes (x1)
inline constexpr int kSurfaceGridX2 = 17;  // inner passes (x2, fastest)
inline constexpr std::size_t kSurfaceGridPoints = kSurfaceGridX1 * kSurfaceGridX2;

struct SurfaceGridPoint {
    double x1;
    double x2;
};

// The grid points in scan order (x2 fastest). x1 starts at -0.36 and x2 at
// -0.16 (single-precision values widened to double) and each grows by 0.02
// (single precision) by repeated addition, so the last values lie close to,
// not exactly at, 0.36 and 0.16.
const std::vector<SurfaceGridPoint>& surfaceGrid();

struct SurfaceValue {
    double E;    // total energy
    double Esh;  // its shell correction
};

// The four header records of a nucleus block of PES.DAT.
std::string surfaceBlockHeader(double A, double Z);

// One grid row of PES.DAT: 1X, 4F15.6 (x1, x2, E, Esh), kSurfaceRowLength
// characters without its line end.
inline constexpr std::size_t kSurfaceRowLength = 61;
Record surfaceRow(const SurfaceGridPoint& p, const SurfaceValue& v);

// WE / W, with the weight w = exp((E - Eth) / (-1)) of each grid energy
// (1 MeV temperature); W and WE are summed in the order of `energies`.
double weightedMeanEnergy(const std::vector<SurfaceValue>& values, double Eth);

// The console record after a scan: A, Z, Eth and the weighted mean energy.
std::string surfaceMeanRecord(double A, double Z, double Eth, double meanEnergy);

// Evaluates the total energy at grid points [first, last) in scan order in
// `ctx` (the energy context of the nucleus). `onPoint` is called after every
// point with its index and value, before the next evaluation.
void evaluateSurfacePoints(EnergyContext& ctx, std::size_t first, std::size_t last,
                           const std::function<void(std::size_t, const SurfaceValue&)>& onPoint);

}  // namespace emass

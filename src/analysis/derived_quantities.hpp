#pragma once
// Separation energies and Q-values from atomic mass excesses, for the theory
// (the run's Eth turned into a mass excess as the run turns it into Mth) and
// for experiment (a mass table, or the Mexp of the measured rows of
// EMASS.DAT), with their difference theory - experiment. All in MeV:
//
//   S1n(Z,N) = M(Z,N-1) + M(n)     - M(Z,N)
//   S2n(Z,N) = M(Z,N-2) + 2 M(n)   - M(Z,N)
//   S1p(Z,N) = M(Z-1,N) + M(1H)    - M(Z,N)
//   S2p(Z,N) = M(Z-2,N) + 2 M(1H)  - M(Z,N)
//   Qalpha   = M(Z,N)   - M(Z-2,N-2) - M(4He)
//   Qbeta-   = M(Z,N)   - M(Z+1,N-1)
//   QEC      = M(Z,N)   - M(Z-1,N+1)
//
// with the mass excesses of the neutron, 1H and 4He of the 2020 evaluation.
// A quantity is missing (never 0) unless both nuclei have a mass excess.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/emass_file.hpp"
#include "program/mass_table.hpp"

namespace emass::analysis {

// Mass excesses (MeV) of the 2020 atomic mass evaluation, of the particles
// a separation or a decay takes away. Not the neutron excess of the result
// tables' conversion of Eth to Mth (core/model_constants.hpp, 8.0713984 MeV
// from 0.008665 u in single precision), which the run's masses are made
// with: a separation energy of measured masses takes the measured neutron.
inline constexpr double kNeutronMassExcess = 8.07131806;    // 8071.31806 keV
inline constexpr double kHydrogenMassExcess = 7.288971064;  // 1H, 7288.971064 keV
inline constexpr double kHelium4MassExcess = 2.42491587;    // 4He, 2424.91587 keV

enum class Quantity { S1n, S2n, S1p, S2p, Qalpha, QbetaMinus, QEC };
inline constexpr std::array<Quantity, 7> kQuantities = {Quantity::S1n,    Quantity::S2n,        Quantity::S1p,
                                                        Quantity::S2p,    Quantity::Qalpha,     Quantity::QbetaMinus,
                                                        Quantity::QEC};

// The column name of a quantity (S1n, S2n, S1p, S2p, Qalpha, QbetaMinus, QEC).
const char* quantityName(Quantity q);
// Its formula, as the output headers state it.
const char* quantityFormula(Quantity q);

// Mass excesses by (Z, N).
using MassExcesses = std::map<std::pair<long long, long long>, double>;

std::optional<double> derivedQuantity(Quantity q, const MassExcesses& m, long long Z, long long N);

// The uncertainty of a quantity from the uncertainties of the two mass
// excesses, taken as independent (added in quadrature); missing unless both
// nuclei have one. The constants M(n), M(1H), M(4He) are known far better.
std::optional<double> derivedUncertainty(Quantity q, const MassExcesses& errors, long long Z, long long N);

// The theory's mass excess of a computed row, from Eth with the run's
// conversion (the Mth of the row before rounding to four decimals).
double theoryMassExcess(const EmassRow& row);

// The theory's mass excesses of every computed row of the file.
MassExcesses theoryMassExcesses(const EmassFile& file);
// The Mexp of every measured row of the file.
MassExcesses fileExperimentalMassExcesses(const EmassFile& file);
// The first mass excess of every nucleus of a table.
MassExcesses tableMassExcesses(const MassTable& table);
// The uncertainty of that mass excess, for the nuclei whose first record
// gives one (the evaluation files do); empty for a table without them.
MassExcesses tableMassUncertainties(const MassTable& table);

}  // namespace emass::analysis

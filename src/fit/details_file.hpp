#pragma once
// The details file of a run: for every nucleus, the parts of its energy at
// the equilibrium shape, at full precision, with named columns, so that its
// energy can be formed again for other values of the nine macroscopic
// parameters (energyFromParts, energy/total_energy.hpp).
//
// The file is text. Lines starting with '#' describe the run: a first line
// "# emass details 1", then "# set LABEL", "# NDIM n" and one "# name value"
// line for each of the fifteen values of the parameter set; in a run with
// the pairing correction (part of S and M then) "# pairing METHOD" and
// "# pairing-gap R" after them. Then one line
// with the column names and one line per nucleus, values separated by
// blanks, written with 17 significant digits so that they read back exactly
// (numpy.genfromtxt(file, names=True) and pandas read it as it stands).
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_parameters.hpp"
#include "core/pairing_settings.hpp"

namespace emass::fit {

struct NucleusDetails {
    double A = 0, Z = 0;
    double beta2 = 0, beta3 = 0, beta4 = 0, beta6 = 0;  // beta2 as the energy used it (held to its bounds)
    double ELD = 0;          // macroscopic energy
    double deformation = 0;  // product of the four deformation factors
    double S = 0;            // neutron + proton shell corrections, before c1
    double M = 0;            // the same of the mirror nucleus (0 without IMIRR)
    double Esh = 0;          // c1 * S + |I| * M
    double Eth = 0;          // the total energy
};

struct DetailsTable {
    std::string setLabel;
    int NDIM = 0;
    ModelParameters params;
    PairingSettings pairing;  // "# pairing METHOD" and "# pairing-gap R" (none when absent)
    std::vector<NucleusDetails> rows;
};

// A column of the details file: its name and the member it holds. This is
// the one list of the columns: the column line, the rows and their reading
// come from it.
struct DetailsColumn {
    std::string_view name;
    double NucleusDetails::* member;
};
inline constexpr DetailsColumn kDetailsColumns[] = {
    {"A", &NucleusDetails::A},     {"Z", &NucleusDetails::Z},
    {"beta2", &NucleusDetails::beta2}, {"beta3", &NucleusDetails::beta3},
    {"beta4", &NucleusDetails::beta4}, {"beta6", &NucleusDetails::beta6},
    {"ELD", &NucleusDetails::ELD}, {"deformation", &NucleusDetails::deformation},
    {"S", &NucleusDetails::S},     {"M", &NucleusDetails::M},
    {"Esh", &NucleusDetails::Esh}, {"Eth", &NucleusDetails::Eth},
};
static_assert(sizeof(NucleusDetails) == std::size(kDetailsColumns) * sizeof(double),
              "NucleusDetails changed: list every member in kDetailsColumns");

// The description lines and the column line; the pairing lines only when
// the pairing correction is part of S and M.
std::string detailsHeader(std::string_view setLabel, int NDIM, const ModelParameters& p,
                          const PairingSettings& pairing = {});
// One nucleus, ending in a line end.
std::string detailsRow(const NucleusDetails& d);

// Reads a details file's text. `source` names it in errors. Throws ReadError
// naming the source and the line: a missing or unknown description, a
// missing, unknown or repeated column, a row with too few or too many
// values, a last row without its line end (a file cut while it was
// written), a value that is not a finite number, A or Z not whole, a
// nucleus that stands twice. Columns may stand in any order.
DetailsTable parseDetails(std::string_view text, const std::string& source);
// Reads the file (ReadError when it cannot be read).
// The lines of the header that name the build that wrote a file ("# version
// 1.0.0", "# commit ..."): provenance only, never compared when a run is
// resumed.
std::string detailsProvenance();

DetailsTable readDetailsFile(const std::string& path);

// The largest difference between a row's recorded ELD, deformation product,
// Esh and Eth and the values energyFromParts forms again from its parts with
// `p`, relative to the size of the value, and the row where it occurs. A
// details file whose rows were computed with `p` gives 0: the run writes
// the values of that very arithmetic.
struct PartsMismatch {
    double worst = 0.0;
    std::size_t row = 0;
    std::string quantity;
};
PartsMismatch worstPartsMismatch(const DetailsTable& table, const ModelParameters& p);

}  // namespace emass::fit

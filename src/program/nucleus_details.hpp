#pragma once
// The details file of a run (fit/details_file.hpp): the parts of every
// nucleus's energy at its equilibrium shape, for the fit of the parameters.
#include <cstddef>
#include <string>
#include <vector>

#include "fit/details_file.hpp"
#include "program/nucleus_loop.hpp"
#include "program/run_settings.hpp"

namespace emass {

// The parts of the energy of `nucleus` at the shape `result` found, from one
// more evaluation there with a microscopic function of `methods` (nothing is
// written to any console). The energy formed from the parts is checked to be
// the run's Eth exactly; otherwise std::logic_error.
fit::NucleusDetails equilibriumDetails(const RunSettings& settings, const NucleusInput& nucleus,
                                       const NucleusResult& result, const NucleusMethods& methods);

// The description and column lines of the details file of a run.
std::string detailsFileHeader(const RunSettings& settings);

// Continuing a stopped run: the length of the existing details file `text`
// to keep so that it holds its header and the rows of the first `kept`
// nuclei of `nuclei` (a row written after them, or a cut row, is dropped).
// Throws ReadError naming `name` when the file was written for other
// settings, holds another nucleus at a kept place, or has fewer complete
// rows than `kept` (the result table then holds nuclei the details lack).
std::size_t detailsBytesToKeep(const RunSettings& settings, const std::vector<NucleusInput>& nuclei,
                               std::size_t kept, const std::string& text, const std::string& name);

}  // namespace emass

#pragma once
// Continuing a stopped run: what of an existing EMASS.DAT (and PES.DAT) can
// be kept. A row is kept when it is complete and belongs to the nucleus the
// loop computes at its place; with the surface scan, a nucleus is kept only
// when its block of PES.DAT is complete too. Whatever follows the kept
// nuclei (an incomplete row or block left by a killed run) is dropped, so
// that computing the rest gives the files of an uninterrupted run.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "program/nucleus_loop.hpp"

namespace emass {

struct ResumeScan {
    std::size_t keptNuclei = 0;
    std::size_t emassBytes = 0;         // length of EMASS.DAT to keep
    std::size_t pesBytes = 0;           // length of PES.DAT to keep
    bool emassTrimmed = false;          // something after the kept rows is dropped
    bool pesTrimmed = false;
    bool headerWritten = false;         // EMASS.DAT holds the whole header
};

// The text EMASS.DAT starts with for these settings.
std::string expectedResultHeader(const RunSettings& settings);

// Checks the existing files against the settings and the nuclei of the run
// and finds what can be kept. `emassText` is EMASS.DAT (nothing: the file
// does not exist), `pesText` PES.DAT (looked at only with the scan). Throws
// ReadError, naming the file and the first line that differs, when the files
// were written with other settings (set, parameters, NDIM, proton or mass
// range, mass table, surface scan).
ResumeScan scanForResume(const RunSettings& settings, const std::vector<NucleusInput>& nuclei,
                         const std::optional<std::string>& emassText, const std::optional<std::string>& pesText);

// Continuing the details file of a stopped run, whose result table keeps the
// first `kept` nuclei of `nuclei`: the length of the existing file `text` to
// keep so that it holds its header and the rows of those nuclei (a row
// written after them, or a cut row, is dropped), or nothing when there is no
// file and nothing is kept (it is then created afresh). Throws ReadError
// naming `name` when the file was written for other settings, holds another
// nucleus at a kept place, has fewer complete rows than `kept`, or does not
// exist beside kept rows (the result table would then hold nuclei the
// details lack).
std::optional<std::size_t> detailsBytesToKeep(const RunSettings& settings, const std::vector<NucleusInput>& nuclei,
                                              std::size_t kept, const std::optional<std::string>& text,
                                              const std::string& name);

}  // namespace emass

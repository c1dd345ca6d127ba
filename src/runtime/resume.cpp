#include "runtime/resume.hpp"

#include "core/errors.hpp"
#include "io/fortran_format.hpp"
#include "program/result_records.hpp"
#include "program/surface_scan.hpp"

namespace emass {
namespace {

constexpr const char* kResultFile = "EMASS.DAT";
constexpr const char* kSurfaceFile = "PES.DAT";

// A row of EMASS.DAT: 1X, 2I6, then NDIM + 5 fields of 12 columns.
constexpr std::size_t kRowStart = 13;
constexpr std::size_t kFieldWidth = 12;
std::size_t rowLength(int NDIM) { return kRowStart + kFieldWidth * static_cast<std::size_t>(NDIM + 5); }
// A grid row of PES.DAT: 1X, 4F15.6.
constexpr std::size_t kPesRowLength = 61;

std::string withoutLineEnd(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::string lineAt(const std::string& text, std::size_t pos) {
    const std::size_t nl = text.find('\n', pos);
    return text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
}

long long lineNumberAt(const std::string& text, std::size_t pos) {
    long long n = 1;
    for (std::size_t i = 0; i < pos && i < text.size(); ++i) n += text[i] == '\n' ? 1 : 0;
    return n;
}

[[noreturn]] void refuse(const char* file, const std::string& why) {
    throw ReadError(file, "cannot be resumed: " + why +
                              "; give the settings it was written with, or run without --resume to start afresh");
}

// `found` (from `pos` of `text`) is not `expected`: names the first line
// that differs.
[[noreturn]] void refuseDifference(const char* file, const std::string& text, std::size_t pos,
                                   const std::string& expected, const std::string& what) {
    std::size_t i = 0;
    while (pos + i < text.size() && i < expected.size() && text[pos + i] == expected[i]) ++i;
    std::size_t lineStart = i;
    while (lineStart > 0 && expected[lineStart - 1] != '\n') --lineStart;
    refuse(file, "it was written with other settings (" + what + "): line " +
                     std::to_string(lineNumberAt(text, pos + lineStart)) + " is \"" + lineAt(text, pos + lineStart) +
                     "\" where this run writes \"" + lineAt(expected, lineStart) + "\"");
}

std::string nucleusName(const NucleusInput& n) {
    return "A = " + std::to_string(truncatedForPrinting(n.A)) + ", Z = " + std::to_string(truncatedForPrinting(n.Z));
}

}  // namespace

std::string expectedResultHeader(const RunSettings& settings) {
    return parameterHeader(settings.setLabel, settings.params) + columnHeader(settings.NDIM);
}

ResumeScan scanForResume(const RunSettings& settings, const std::vector<NucleusInput>& nuclei,
                         const std::optional<std::string>& emassText, const std::optional<std::string>& pesText) {
    ResumeScan scan;
    const std::string header = expectedResultHeader(settings);
    std::vector<std::size_t> rowEnds;  // end of the header and of every complete row

    if (emassText) {
        const std::string& text = *emassText;
        if (text.size() < header.size()) {
            // Stopped while the header was written: nothing to keep.
            if (header.compare(0, text.size(), text) != 0) {
                refuseDifference(kResultFile, text, 0, header, "parameter set, parameters or NDIM");
            }
            scan.emassTrimmed = !text.empty();
        } else {
            if (text.compare(0, header.size(), header) != 0) {
                refuseDifference(kResultFile, text, 0, header, "parameter set, parameters or NDIM");
            }
            scan.headerWritten = true;
            rowEnds.push_back(header.size());
            const std::size_t length = rowLength(settings.NDIM);
            std::size_t pos = header.size();
            while (pos < text.size()) {
                const std::size_t nl = text.find('\n', pos);
                if (nl == std::string::npos) {
                    scan.emassTrimmed = true;  // the row the run was writing when it was stopped
                    break;
                }
                const std::size_t k = rowEnds.size() - 1;
                const std::string line = text.substr(pos, nl - pos);
                const long long lineNo = lineNumberAt(text, pos);
                if (k >= nuclei.size()) {
                    refuse(kResultFile, "it holds more rows than this run computes (line " + std::to_string(lineNo) +
                                            "): it was written for another proton or mass range");
                }
                const NucleusInput& n = nuclei[k];
                if (line.size() != length) {
                    refuse(kResultFile, "line " + std::to_string(lineNo) + " is not a row of NDIM " +
                                            std::to_string(settings.NDIM));
                }
                const std::string az = withoutLineEnd(
                    io::formatRecord("1X, 2I6", {truncatedForPrinting(n.A), truncatedForPrinting(n.Z)}));
                if (line.compare(0, kRowStart, az) != 0) {
                    refuse(kResultFile, "line " + std::to_string(lineNo) + " is a row of A, Z = \"" +
                                            line.substr(0, kRowStart) + "\" where this run computes " +
                                            nucleusName(n) + ": it was written for another proton or mass range");
                }
                // The experimental columns must be those of this run's mass table.
                const auto field = [&](int j) { return line.substr(kRowStart + kFieldWidth * j, kFieldWidth); };
                const std::string eexp = withoutLineEnd(io::formatRecord("F12.4", {n.Eexp}));
                const std::string mexp = withoutLineEnd(io::formatRecord("F12.4", {n.Mexp}));
                if (field(settings.NDIM + 1) != eexp || field(settings.NDIM + 3) != mexp) {
                    refuse(kResultFile, "line " + std::to_string(lineNo) + " (" + nucleusName(n) +
                                            ") has Eexp, Mexp =" + field(settings.NDIM + 1) +
                                            field(settings.NDIM + 3) + " where this run's mass table gives" + eexp +
                                            mexp + ": it was written with another mass table");
                }
                rowEnds.push_back(nl + 1);
                pos = nl + 1;
            }
        }
    }
    const std::size_t rows = rowEnds.empty() ? 0 : rowEnds.size() - 1;
    scan.keptNuclei = rows;

    if (settings.pesScan) {
        std::size_t blocks = 0;
        if (!pesText) {
            if (rows > 0) {
                refuse(kSurfaceFile, "it is missing while EMASS.DAT holds " + std::to_string(rows) +
                                         " rows: was the run started without --pes?");
            }
        } else {
            const std::string& text = *pesText;
            std::size_t pos = 0;
            while (pos < text.size()) {
                if (blocks >= rows) {
                    // A block is written after its row, never before.
                    refuse(kSurfaceFile, "it holds more blocks than EMASS.DAT holds complete rows (line " +
                                             std::to_string(lineNumberAt(text, pos)) + ")");
                }
                const std::string head = surfaceBlockHeader(nuclei[blocks].A, nuclei[blocks].Z);
                const std::size_t have = std::min(head.size(), text.size() - pos);
                if (text.compare(pos, have, head, 0, have) != 0) {
                    refuseDifference(kSurfaceFile, text, pos, head, "proton or mass range");
                }
                if (have < head.size()) {
                    scan.pesTrimmed = true;
                    break;
                }
                std::size_t p = pos + head.size();
                bool complete = true;
                for (std::size_t r = 0; r < kSurfaceGridPoints; ++r) {
                    const std::size_t nl = text.find('\n', p);
                    if (nl == std::string::npos) {
                        complete = false;
                        break;
                    }
                    if (nl - p != kPesRowLength) {
                        refuse(kSurfaceFile, "line " + std::to_string(lineNumberAt(text, p)) +
                                                 " is not a row of a surface block");
                    }
                    p = nl + 1;
                }
                if (!complete) {
                    scan.pesTrimmed = true;
                    break;
                }
                ++blocks;
                pos = p;
                scan.pesBytes = pos;
            }
        }
        if (blocks < rows) {
            scan.keptNuclei = blocks;
            scan.emassTrimmed = true;  // rows whose blocks are not complete are computed again
        }
    }
    scan.emassBytes = rowEnds.empty() ? 0 : rowEnds[scan.keptNuclei];
    return scan;
}

}  // namespace emass

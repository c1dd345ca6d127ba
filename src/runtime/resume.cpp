/*
 * Works out how much of a stopped run's files a new run can keep. scanForResume compares the table
 * with the header and row keys this run would write, matches surface blocks to rows, and keeps the
 * nuclei that have both; detailsBytesToKeep takes a number of kept nuclei and finds where their
 * rows end in the details file. An unfinished end is trimmed, while content that differs from this
 * run's is refused with a ReadError. The functions work on text already read and return byte
 * counts; they change no file.
 */
#include "runtime/resume.hpp"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string_view>

#include "core/errors.hpp"
#include "core/file_names.hpp"
#include "io/message_text.hpp"
#include "program/nucleus_details.hpp"
#include "program/result_records.hpp"
#include "program/surface_scan.hpp"

namespace emass {
namespace {

constexpr const char* kResultFile = kResultTableFile;
constexpr const char* kSurfaceFile = kSurfaceScanFile;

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

// A line for a message, from a little before `column` on, escaped and cut
// (see io/message_text.hpp).
std::string excerpt(const std::string& line, std::size_t column) {
    // A difference at column 30 is shown from column 18 on, so that the reader sees what leads up
    // to it.
    constexpr std::size_t kBefore = 12;
    const std::size_t start = column > kBefore ? column - kBefore : 0;
    const std::string quoted = io::quotedForMessage(std::string_view(line).substr(std::min(start, line.size())));
    // The opening quote is dropped and put back before the dots, which mark that the line starts
    // earlier.
    return start > 0 ? "\"..." + quoted.substr(1) : quoted;
}

// `found` (from `pos` of `text`) is not `expected`: names the first line
// that differs.
[[noreturn]] void refuseDifference(const char* file, const std::string& text, std::size_t pos,
                                   const std::string& expected, const std::string& what) {
    std::size_t i = 0;
    while (pos + i < text.size() && i < expected.size() && text[pos + i] == expected[i]) ++i;
    std::size_t lineStart = i;
    while (lineStart > 0 && expected[lineStart - 1] != '\n') --lineStart;
    const std::string found = lineAt(text, pos + lineStart), wanted = lineAt(expected, lineStart);
    const std::size_t column = i - lineStart;  // of the first character that differs
    std::string where = "line " + std::to_string(lineNumberAt(text, pos + lineStart));
    if (column > 0) where += " from column " + std::to_string(column + 1);
    refuse(file, "it was written with other settings (" + what + "): " + where + " is " + excerpt(found, column) +
                     " where this run writes " + excerpt(wanted, column));
}

// rfind with position 0 can match only at the start, so this is a prefix test. The blank after the
// word belongs to it: a line cut before that blank is not recognised.
bool isProvenanceLine(std::string_view line) {
    return line.rfind("# version ", 0) == 0 || line.rfind("# commit ", 0) == 0;
}

// The lines of a header without those of the build that wrote it (a cut
// last line kept as it stands).
std::string withoutProvenance(std::string_view header) {
    std::string out;
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find('\n', pos);
        // The newline stays with its line, so that dropping a line leaves no empty one behind.
        end = end == std::string_view::npos ? header.size() : end + 1;
        const std::string_view line = header.substr(pos, end - pos);
        if (!isProvenanceLine(line)) out += line;
        pos = end;
    }
    return out;
}

// Where the header of a details file ends (after its column names), when
// it is the header of this run but for the build that wrote it; nothing
// otherwise.
std::optional<std::size_t> detailsHeaderEnd(const std::string& text, const std::string& expected) {
    // Passes over the lines that begin with # and the one line after them, the column names. A
    // line without its newline means the header is not whole. The offset is measured in the file's
    // own text, since its version and commit lines can differ in length from this run's.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) return std::nullopt;
        const bool columnNames = text[pos] != '#';
        pos = end + 1;
        if (columnNames) break;
    }
    if (withoutProvenance(std::string_view(text).substr(0, pos)) != withoutProvenance(expected)) return std::nullopt;
    return pos;
}

// A file cut while this run wrote its header.
bool isCutDetailsHeader(const std::string& text, const std::string& expected) {
    // The plain comparison comes first because a cut inside a version or commit line can leave a
    // piece that withoutProvenance does not recognise. The second one allows for a file begun by
    // another build. Both ask for a strictly shorter text, so a whole header never counts as cut.
    if (text.size() < expected.size() && expected.compare(0, text.size(), text) == 0) return true;
    const std::string found = withoutProvenance(text), wanted = withoutProvenance(expected);
    return found.size() < wanted.size() && wanted.compare(0, found.size(), found) == 0;
}

}  // namespace

// The exact bytes a table must begin with; unlike in the details header, no line is exempt from
// the comparison.
std::string expectedResultHeader(const RunSettings& settings) {
    return parameterHeader(settings.setLabel, settings.params).text + columnHeader(settings.NDIM);
}

ResumeScan scanForResume(const RunSettings& settings, const std::vector<NucleusInput>& nuclei,
                         const std::optional<std::string>& emassText, const std::optional<std::string>& pesText) {
    ResumeScan scan;
    const std::string header = expectedResultHeader(settings);
    // Entry k is the number of bytes that holds the header and k rows, so the list is one longer
    // than the rows accepted. It stays empty while no whole header has been found.
    std::vector<std::size_t> rowEnds;  // end of the header and of every complete row

    if (emassText) {
        const std::string& text = *emassText;
        // Looked at first, because carriage returns could otherwise show up below as a difference
        // in settings.
        if (const std::string crlf = carriageReturnProblem(text); !crlf.empty()) {
            throw ReadError(kResultFile, "cannot be resumed: " + crlf + ", or run without --resume to start afresh");
        }
        if (text.size() < header.size()) {
            // Stopped while the header was written: nothing to keep.
            if (header.compare(0, text.size(), text) != 0) {
                refuseDifference(kResultFile, text, 0, header, "parameter set, parameters or NDIM");
            }
            // An empty file has nothing to cut off, so it is not reported as trimmed.
            scan.emassTrimmed = !text.empty();
        } else {
            if (text.compare(0, header.size(), header) != 0) {
                refuseDifference(kResultFile, text, 0, header, "parameter set, parameters or NDIM");
            }
            scan.headerWritten = true;
            rowEnds.push_back(header.size());
            const std::size_t length = resultRowLength(settings.NDIM);
            std::size_t pos = header.size();
            while (pos < text.size()) {
                const std::size_t nl = text.find('\n', pos);
                // A row counts only with its newline; the tail is dropped without being compared.
                if (nl == std::string::npos) {
                    scan.emassTrimmed = true;  // the row the run was writing when it was stopped
                    break;
                }
                // Rows stand in the order of nuclei, so the number accepted so far is the index of
                // this row's nucleus. The bound is tested before nuclei[k] is used.
                const std::size_t k = rowEnds.size() - 1;
                const std::string line = text.substr(pos, nl - pos);
                const long long lineNo = lineNumberAt(text, pos);
                if (k >= nuclei.size()) {
                    refuse(kResultFile, "it holds more rows than this run computes (line " + std::to_string(lineNo) +
                                            "): it was written for another proton or mass range");
                }
                const NucleusInput& n = nuclei[k];
                // The fields are cut out by fixed position below, so the length has to be right
                // first.
                if (line.size() != length) {
                    refuse(kResultFile, "line " + std::to_string(lineNo) + " is not a row of NDIM " +
                                            std::to_string(settings.NDIM));
                }
                // The row this run would write for the nucleus, with its
                // experimental values: A and Z and the experimental columns
                // must be those of this run's nuclei and mass table.
                const std::string expected = resultRow(settings.NDIM, n.A, n.Z, ShapeVector{}, 0.0, n.Eexp, 0.0,
                                                       n.Mexp, 0.0)
                                                 .text;
                // The zeros in expected stand in the computed columns, which are not compared:
                // only the key and the two experimental fields decide.
                if (line.compare(0, kRowKeyWidth, expected, 0, kRowKeyWidth) != 0) {
                    refuse(kResultFile, "line " + std::to_string(lineNo) + " is a row of A, Z = " +
                                            io::quotedForMessage(line.substr(0, kRowKeyWidth)) +
                                            " where this run computes " +
                                            nucleusName(n) + ": it was written for another proton or mass range");
                }
                // Fields are compared as printed text, so both sides have gone through the same
                // rounding.
                const auto field = [&](const std::string& row, RowValue v) {
                    return row.substr(resultRowColumn(settings.NDIM, v), kRowFieldWidth);
                };
                const std::string eexp = field(expected, RowValue::Eexp), mexp = field(expected, RowValue::Mexp);
                if (field(line, RowValue::Eexp) != eexp || field(line, RowValue::Mexp) != mexp) {
                    refuse(kResultFile, "line " + std::to_string(lineNo) + " (" + nucleusName(n) +
                                            ") has Eexp, Mexp = " +
                                            io::quotedForMessage(field(line, RowValue::Eexp) +
                                                                 field(line, RowValue::Mexp)) +
                                            " where this run's mass table gives " + io::quotedForMessage(eexp + mexp) +
                                            ": it was written with another mass table");
                }
                rowEnds.push_back(nl + 1);
                pos = nl + 1;
            }
        }
    }
    const std::size_t rows = rowEnds.empty() ? 0 : rowEnds.size() - 1;
    scan.keptNuclei = rows;

    // Without a surface scan every complete row is kept and the surface text is not looked at.
    if (settings.pesScan) {
        std::size_t blocks = 0;
        if (!pesText) {
            // With no complete row in the table, a missing surface file is no contradiction, and
            // the run starts from its first nucleus.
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
                // Near the end of the text less than a whole block header may be left. Only the
                // part that is there is compared: a mismatch is refused, a matching part is a cut
                // block.
                const std::size_t have = std::min(head.size(), text.size() - pos);
                if (text.compare(pos, have, head, 0, have) != 0) {
                    refuseDifference(kSurfaceFile, text, pos, head, "proton or mass range");
                }
                if (have < head.size()) {
                    scan.pesTrimmed = true;
                    break;
                }
                // p walks through the rows while pos stays at the start of the block. pos and
                // pesBytes move only once all kSurfaceGridPoints rows are there, so pesBytes never
                // counts part of a block. Only the length of the rows is tested, not their values.
                std::size_t p = pos + head.size();
                bool complete = true;
                for (std::size_t r = 0; r < kSurfaceGridPoints; ++r) {
                    const std::size_t nl = text.find('\n', p);
                    if (nl == std::string::npos) {
                        complete = false;
                        break;
                    }
                    if (nl - p != kSurfaceRowLength) {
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
            // With 5 rows and 3 whole blocks, 3 nuclei are kept: the table is to end at
            // rowEnds[3], without rows 4 and 5.
            scan.keptNuclei = blocks;
            scan.emassTrimmed = true;  // rows whose blocks are not complete are computed again
        }
    }
    // In range because keptNuclei is at most rows, the last index of rowEnds.
    scan.emassBytes = rowEnds.empty() ? 0 : rowEnds[scan.keptNuclei];
    return scan;
}

// Returns nothing when there is no content to keep, otherwise the offset after the kept rows. kept
// must not exceed the size of nuclei, which is indexed up to it.
std::optional<std::size_t> detailsBytesToKeep(const RunSettings& settings, const std::vector<NucleusInput>& nuclei,
                                              std::size_t kept, const std::optional<std::string>& text,
                                              const std::string& name) {
    // An empty file is one the run's lock made, or one cut before its
    // header: there is nothing in it to keep.
    if (!text || text->empty()) {
        // Acceptable only when no nucleus is kept; otherwise the kept ones would have no rows in
        // the details file.
        if (kept == 0) return std::nullopt;
        throw ReadError(name, std::string(text ? "is empty" : "does not exist") + ", and " + kResultFile + " holds " +
                                  std::to_string(kept) +
                                  " nuclei already; cannot resume the details (start the run afresh)");
    }
    const std::optional<std::size_t> headerEnd = detailsHeaderEnd(*text, detailsFileHeader(settings));
    if (!headerEnd) {
        // A run stopped while it wrote the header (a full disk): the file
        // holds the start of this run's header and nothing else.
        if (kept == 0 && isCutDetailsHeader(*text, detailsFileHeader(settings))) return std::nullopt;
        throw ReadError(name, "was written for another run (its description of the set, NDIM or columns differs); "
                              "cannot resume into it");
    }
    std::size_t pos = *headerEnd;
    for (std::size_t i = 0; i < kept; ++i) {
        const std::size_t end = text->find('\n', pos);
        // Only builds the error; the callers throw it, with i as the count of rows already
        // matched.
        const auto lacks = [&] {
            return ReadError(name, "holds the rows of " + std::to_string(i) + " nuclei, the result table of " +
                                       std::to_string(kept) + "; cannot resume (start the run afresh)");
        };
        if (end == std::string::npos) throw lacks();
        // Only the first two fields are read and compared; the rest of the row is not checked.
        std::istringstream row(text->substr(pos, end - pos));
        double A = 0, Z = 0;
        if (!(row >> A >> Z)) throw lacks();
        if (A != nuclei[i].A || Z != nuclei[i].Z) {
            throw ReadError(name, "row " + std::to_string(i + 1) + " is of " + nucleusName(NucleusInput{A, Z, 0, 0}) +
                                      ", where the run computes " + nucleusName(nuclei[i]) + "; cannot resume into it");
        }
        pos = end + 1;
    }
    // Whatever follows the kept rows, whole or cut, lies beyond this offset and has not been
    // looked at.
    return pos;
}

}  // namespace emass

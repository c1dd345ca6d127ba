#pragma once
// The settings of a run, kept in the side file EMASS.SETTINGS beside its
// EMASS.DAT: every parameter with its exact value, NDIM, the answers, the
// mass table's name and the SHA-256 digest of its contents, and the build
// (version and commit) that wrote it; --resume compares neither the build
// nor the table's name, only the digest of the table. A run writes it before the first row; `emass run --resume`
// continues a folder only when the side file holds exactly the settings of
// the run that resumes, since the header of EMASS.DAT prints values rounded
// (ZCOUL as an integer) and so cannot tell every change apart.
//
// The file is text, one "name = value" a line after a comment line; numbers
// are written with 17 significant digits, which gives back every double.
#include <filesystem>
#include <optional>
#include <string>

#include <string_view>

#include "core/build_info.hpp"
#include "core/file_names.hpp"
#include "program/run_settings.hpp"

namespace emass {

inline constexpr const char* runRecordFileName = kRunSettingsFile;


// The side file's text for `settings` and the mass table named `tableName`
// whose contents have the digest `tableDigest`; `estimates` when the
// table's estimated masses were taken as experimental.
std::string runRecordText(const RunSettings& settings, const std::string& tableName, const std::string& tableDigest,
                          bool estimates = false);

// The SHA-256 digest of `text`, in hexadecimal.
std::string textDigest(std::string_view text);

// The SHA-256 digest of a file's bytes, in hexadecimal. Throws ReadError,
// naming the file as `name`, when it cannot be read.
std::string fileDigest(const std::filesystem::path& file, const std::string& name);

// Writes the side file into `folder`, through a temporary file renamed over
// it, so that it is either the old or the new one whole. Throws WriteError.
void writeRunRecord(const std::filesystem::path& folder, const std::string& text);

// Removes the side file of `folder`, if any (its results are gone).
void removeRunRecord(const std::filesystem::path& folder);

// The side file of `folder`, or nothing when there is none. Throws
// ReadError when it exists but cannot be read.
std::optional<std::string> readRunRecord(const std::filesystem::path& folder);

// Compares the side file found (`recorded`) with the one this run writes
// (`expected`), setting by setting in the order of the file. Throws
// ReadError naming the first setting that differs, with both values, and
// saying how to start afresh.
void checkRunRecord(const std::string& recorded, const std::string& expected);

// The parameters of the set that a side file records (every parameter by its
// name, as runRecordText writes them), for reading a run's results with the
// set that made them. Throws ReadError naming `name`, the line and the value
// when one is missing or is no number.
ModelParameters recordedParameters(const std::string& text, const std::string& name);

// The settings a side file records, read field by field through
// kRunSettingFields (the key of the set from its label; a field written only
// when set keeps its default when the file does not hold it; the fields the
// file does not keep keep theirs): what runRecordText wrote, given back.
// Throws ReadError naming `name` and the setting when one that is always
// written is missing or a value cannot be read.
RunSettings recordedSettings(const std::string& text, const std::string& name);

}  // namespace emass

#include "runtime/run_record.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "core/build_info.hpp"
#include "core/errors.hpp"
#include "io/message_text.hpp"
#include "io/output_files.hpp"
#include "io/text.hpp"
#include "program/parameter_sets.hpp"
#include "program/run_setting_fields.hpp"

namespace emass {
namespace {

std::string exact(double v) { return io::text::full(v); }

// The value of an optional real the run did not ask for.
constexpr const char* kNotAsked = "not asked";

// A real to the last bit, an integer as it is.
std::string exactText(double v) { return exact(v); }
std::string exactText(int v) { return std::to_string(v); }

// A setting's value as the side file writes it, by its type (the form of its
// row in kRunSettingFields).
std::string settingText(const std::string& word) { return word; }
std::string settingText(int v) { return std::to_string(v); }
std::string settingText(bool yes) { return yes ? "yes" : "no"; }
std::string settingText(double v) { return exact(v); }
std::string settingText(const std::optional<double>& v) { return v ? exact(*v) : kNotAsked; }
std::string settingText(StartingShapeSet set) { return std::string(startingShapeSetName(set)); }
std::string settingText(PairingMethod m) { return std::string(pairingMethodName(m)); }
// The set's key is not recorded (it follows from the label); these two only
// complete the visit of every member.
std::string settingText(long long v) { return std::to_string(v); }

void add(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += " = ";
    out += value;
    out += '\n';
}

using Setting = std::pair<std::string, std::string>;

// The settings of a side file in their order; a line that is not one (a
// damaged file) is kept with an empty name, so that it counts as a
// difference.
// The build that wrote the file (version, commit) and the name of the mass
// table are kept for provenance and left out of the comparison: another
// build of the same physics continues the results, and the table is
// compared by the digest of its bytes (a copy under another name, or the
// same bytes through a pipe, is the same table).
std::vector<Setting> settingsOf(const std::string& text) {
    std::vector<Setting> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            out.emplace_back(std::string(), line);
        } else if (const std::string name = line.substr(0, eq);
                   name != "version" && name != "commit" && name != "mass table") {
            out.emplace_back(name, line.substr(eq + 3));
        }
    }
    return out;
}

// Reading a value back as settingText wrote it; false when it is not one.
bool readSetting(const std::string& t, std::string& word) {
    word = t;
    return true;
}
bool readSetting(const std::string& t, double& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtod(t.c_str(), &end);
    return !t.empty() && end == t.c_str() + t.size() && errno != ERANGE && std::isfinite(v);
}
bool readSetting(const std::string& t, int& v) {
    double d = 0.0;
    if (!readSetting(t, d) || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) return false;
    v = static_cast<int>(d);
    return true;
}
bool readSetting(const std::string& t, long long& v) {  // the key, not recorded
    int i = 0;
    if (!readSetting(t, i)) return false;
    v = i;
    return true;
}
bool readSetting(const std::string& t, bool& yes) {
    yes = t == "yes";
    return yes || t == "no";
}
bool readSetting(const std::string& t, std::optional<double>& v) {
    if (t == kNotAsked) {
        v.reset();
        return true;
    }
    double d = 0.0;
    if (!readSetting(t, d)) return false;
    v = d;
    return true;
}
bool readSetting(const std::string& t, StartingShapeSet& set) {
    const std::optional<StartingShapeSet> named = startingShapeSetNamed(t);
    if (named) set = *named;
    return named.has_value();
}
bool readSetting(const std::string& t, PairingMethod& m) {
    const std::optional<PairingMethod> named = pairingMethodNamed(t);
    // Only the name the file writes for the method.
    if (!named || pairingMethodName(*named) != t) return false;
    m = *named;
    return true;
}

[[noreturn]] void refuse(const std::string& why) {
    throw ReadError(runRecordFileName,
                    "cannot be resumed: " + why +
                        "; give the settings the results were computed with, or run without --resume to start "
                        "afresh (which replaces EMASS.DAT and PES.DAT)");
}


}  // namespace

std::string runRecordText(const RunSettings& s, const std::string& tableName, const std::string& tableDigest,
                          bool estimates) {
    std::string out =
        "# The settings of the run whose results are EMASS.DAT (and PES.DAT) in this folder;\n"
        "# emass run --resume continues the folder only with these very settings.\n";
    add(out, "version", programVersion());
    add(out, "commit", programCommit());
    // Every recorded field of the settings, in the order of the table; a
    // field written only when set (the reduced starts, the pairing) is left
    // out otherwise, so that the side files of runs without it stay as they
    // were.
    forEachSetting(s, [&](const RunSettingField& f, const auto& v) {
        if (!f.isRecorded(s)) return;
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, ModelParameters>) {
            forEachParameter(v, [&](const ParameterField& p, const auto& value) {
                add(out, std::string(p.name).c_str(), exactText(value));
            });
        } else {
            add(out, std::string(f.name).c_str(), settingText(v));
        }
    });
    add(out, "mass table", io::escapedName(tableName));
    add(out, "mass table SHA-256", tableDigest);
    add(out, "estimated masses", estimates ? "taken" : "left out");
    return out;
}

std::string textDigest(std::string_view text) { return io::text::sha256Hex(text); }

std::string fileDigest(const std::filesystem::path& file, const std::string& name) {
    return io::text::sha256HexOfFile(file, name);
}

void writeRunRecord(const std::filesystem::path& folder, const std::string& text) {
    // By the policy of every whole file written: beside its place, renamed
    // onto it, never in place of a special file.
    io::StagedFiles staged;
    staged.stage((folder / runRecordFileName).string(), text);
    staged.commit();
}

void removeRunRecord(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove(folder / runRecordFileName, ec);
    if (ec) throw WriteError((folder / runRecordFileName).string(), "cannot be removed (" + ec.message() + ")");
}

std::optional<std::string> readRunRecord(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / runRecordFileName;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw ReadError(runRecordFileName, "is not a file (" + path.string() + ")");
    }
    // A side file is a few dozen lines: read at most 1 MiB of it.
    constexpr std::streamsize kLimit = 1 << 20;
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(kLimit) + 1, '\0');
    in.read(text.data(), kLimit + 1);
    if (in.bad() || (!in && !in.eof())) throw ReadError(runRecordFileName, "cannot be read (" + path.string() + ")");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.gcount() > kLimit) throw ReadError(runRecordFileName, "is larger than 1 MiB: not a settings file (" + path.string() + ")");
    return text;
}

void checkRunRecord(const std::string& recorded, const std::string& expected) {
    const std::vector<Setting> found = settingsOf(recorded);
    const std::vector<Setting> wanted = settingsOf(expected);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Setting& w = wanted[i];
        if (i >= found.size()) refuse("it ends before the setting " + w.first);
        const Setting& f = found[i];
        if (f.first.empty()) refuse("it holds the line " + io::quotedForMessage(f.second) + ", which is no setting");
        if (f.first != w.first) {
            refuse("it holds the setting " + io::quotedForMessage(f.first) + " where this run records " + w.first);
        }
        if (f.second != w.second) {
            // 64 characters: a whole digest.
            refuse("the results were computed with " + w.first + " = " + io::quotedForMessage(f.second, 64) +
                   " where this run has " + w.first + " = " + io::quotedForMessage(w.second, 64));
        }
    }
    if (found.size() > wanted.size()) {
        refuse("it holds the setting " + io::quotedForMessage(found[wanted.size()].first.empty()
                                                                 ? found[wanted.size()].second
                                                                 : found[wanted.size()].first) +
               ", which this run does not record");
    }
}

ModelParameters recordedParameters(const std::string& text, const std::string& name) {
    ModelParameters p{};
    forEachParameter(p, [&](const ParameterField& field, auto& member) {
        std::istringstream in(text);
        long long lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            if (line.rfind(std::string(field.name) + " = ", 0) != 0) continue;
            const std::string value = line.substr(field.name.size() + 3);
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(value.c_str(), &end);
            if (value.empty() || end != value.c_str() + value.size() || errno == ERANGE || !std::isfinite(v) ||
                (field.real == nullptr && v != std::floor(v))) {
                throw ReadError(name, "line " + std::to_string(lineNumber) + ": the value of " +
                                          std::string(field.name) + " " + io::quotedForMessage(value) +
                                          " is not a number");
            }
            member = static_cast<std::remove_reference_t<decltype(member)>>(v);
            return;
        }
        throw ReadError(name, "records no value of the parameter " + std::string(field.name));
    });
    return p;
}

RunSettings recordedSettings(const std::string& text, const std::string& name) {
    RunSettings s;
    const std::vector<Setting> lines = settingsOf(text);
    forEachSetting(s, [&](const RunSettingField& f, auto& member) {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, ModelParameters>) {
            member = recordedParameters(text, name);
        } else {
            if (f.form == SettingForm::Unrecorded) return;
            for (const Setting& line : lines) {
                if (line.first != f.name) continue;
                if (!readSetting(line.second, member)) {
                    throw ReadError(name, "the value of " + std::string(f.name) + " " +
                                              io::quotedForMessage(line.second) + " cannot be read");
                }
                return;
            }
            // A field written only when set is absent for the settings
            // without it: its default stands.
            if (f.recorded == nullptr) throw ReadError(name, "records no value of " + std::string(f.name));
        }
    });
    if (const std::optional<long long> key = parameterSetKey(s.setLabel)) {
        s.KEY = *key;
    } else {
        throw ReadError(name, "records the set " + io::quotedForMessage(s.setLabel) + ", which is no set");
    }
    return s;
}

}  // namespace emass

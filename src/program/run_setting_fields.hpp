#pragma once
// The one table of the fields of RunSettings: per field its name in the
// settings file EMASS.SETTINGS (none for a field the file does not keep),
// the option of `emass run` that gives it (if any), how its value is written
// and read, and when it is written. The settings file's writer
// (runRecordText) and reader (recordedSettings) and the MPI messages go
// through forEachSetting, which pairs every row with its member; a member
// added to RunSettings stops the build there until it has a row and a place.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include "program/run_settings.hpp"

namespace emass {

// How a field's value is written in the settings file (and read back).
enum class SettingForm {
    Word,         // a text as it is (the set's label)
    Integer,      // a whole number in decimal
    YesNo,        // a flag: "yes" or "no"
    Enumeration,  // one of the names of an enumeration (starts, pairing method)
    ExactReal,    // a real with 17 significant digits, which gives it back to the last bit
    OptionalReal, // an ExactReal, or "not asked" when there is none
    Parameters,   // every model parameter on its own line, by kModelParameterFields
    Unrecorded,   // not in the settings file (it follows from another field, or does not change a result)
};

struct RunSettingField {
    std::string_view member;  // the member of RunSettings (pairing's two as pairing.method, pairing.gapConstant)
    std::string_view name;    // its name in EMASS.SETTINGS; empty when not recorded
    std::string_view option;  // the option of `emass run` that gives it; empty when none does
    SettingForm form;
    // Whether the settings file holds the field for these settings; nullptr:
    // always. A field written only when set keeps the settings files of runs
    // without it as they were.
    bool (*recorded)(const RunSettings&) = nullptr;

    constexpr bool isRecorded(const RunSettings& s) const {
        return form != SettingForm::Unrecorded && (recorded == nullptr || recorded(s));
    }
};

namespace detail {
inline bool reducedStarts(const RunSettings& s) { return s.starts == StartingShapeSet::SphericalAndNegativeBeta4; }
inline bool pairingEnabled(const RunSettings& s) { return s.pairing.enabled(); }
}  // namespace detail

// The fields in the order of the settings file (then the unrecorded ones).
inline constexpr std::array<RunSettingField, 13> kRunSettingFields = {{
    {"setLabel", "set", "--set", SettingForm::Word},
    {"NDIM", "NDIM", "--ndim", SettingForm::Integer},
    {"pesScan", "surface scan", "--pes", SettingForm::YesNo},
    {"starts", "starting shapes", "--starts", SettingForm::Enumeration, &detail::reducedStarts},
    {"pairing.method", "pairing", "--pairing", SettingForm::Enumeration, &detail::pairingEnabled},
    {"pairing.gapConstant", "pairing gap constant", "--pairing-gap", SettingForm::ExactReal, &detail::pairingEnabled},
    {"Zmin", "Zmin", "--Z", SettingForm::ExactReal},
    {"Zmax", "Zmax", "--Z", SettingForm::ExactReal},
    {"Amin", "Amin", "--A", SettingForm::OptionalReal},
    {"Amax", "Amax", "--A", SettingForm::OptionalReal},
    {"params", "", "", SettingForm::Parameters},
    {"KEY", "", "--set", SettingForm::Unrecorded},      // follows from the set's label
    {"details", "", "--details", SettingForm::Unrecorded},  // a further file; the results stay as they are
}};

// The row of `member`; a name without a row fails the build where it is
// asked for at compile time.
consteval const RunSettingField& runSettingField(std::string_view member) {
    for (const RunSettingField& f : kRunSettingFields) {
        if (f.member == member) return f;
    }
    throw "no row of kRunSettingFields for this member";
}

// Calls f(field, member) for every row of kRunSettingFields, in its order;
// members are const for const settings. The structured binding names every
// member of RunSettings, so a member added to it stops the build here.
template <class Settings, class F>
    requires std::is_same_v<std::remove_const_t<Settings>, RunSettings>
void forEachSetting(Settings& s, F&& f) {
    auto& [KEY, setLabel, params, NDIM, pesScan, details, Zmin, Zmax, Amin, Amax, starts, pairing] = s;
    f(runSettingField("setLabel"), setLabel);
    f(runSettingField("NDIM"), NDIM);
    f(runSettingField("pesScan"), pesScan);
    f(runSettingField("starts"), starts);
    f(runSettingField("pairing.method"), pairing.method);
    f(runSettingField("pairing.gapConstant"), pairing.gapConstant);
    f(runSettingField("Zmin"), Zmin);
    f(runSettingField("Zmax"), Zmax);
    f(runSettingField("Amin"), Amin);
    f(runSettingField("Amax"), Amax);
    f(runSettingField("params"), params);
    f(runSettingField("KEY"), KEY);
    f(runSettingField("details"), details);
}

// The names of the starting shape sets, as --starts and the settings file
// take them; the set of a name, or nothing.
constexpr std::string_view startingShapeSetName(StartingShapeSet set) {
    return set == StartingShapeSet::SphericalAndNegativeBeta4 ? kReducedStartsName : kAllStartsName;
}
constexpr std::optional<StartingShapeSet> startingShapeSetNamed(std::string_view name) {
    if (name == kAllStartsName) return StartingShapeSet::All;
    if (name == kReducedStartsName) return StartingShapeSet::SphericalAndNegativeBeta4;
    return std::nullopt;
}

}  // namespace emass

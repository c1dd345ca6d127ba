// The settings kept beside the results: exact values, and a comparison that
// names the first difference, including those the header of EMASS.DAT
// cannot show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "program/parameter_sets.hpp"
#include "program/result_records.hpp"
#include "program/run_setting_fields.hpp"
#include "support/run_folder.hpp"
#include "core/errors.hpp"
#include "runtime/run_record.hpp"

namespace {

using emass::ReadError;
using emass::RunSettings;
using emass::testing::RunFolder;

RunSettings krSettings() {
    RunSettings s;
    const emass::ParameterSet set = emass::krParameterSet();
    s.setLabel = std::string(set.label);
    s.params = set.params;
    s.NDIM = set.NDIM;
    s.Zmin = 8;
    s.Zmax = 8;
    s.Amin = 16;
    s.Amax = 19;
    return s;
}

const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string recordOf(const RunSettings& s, const std::string& digest = kDigest) {
    return emass::runRecordText(s, "AME2003.dat", digest);
}

TEST(RunRecord, HoldsEveryValueExactly) {
    RunSettings s = krSettings();
    s.params.ZCOUL = 1.9;
    s.params.c1 = 0.1 + 0.2;  // not 0.3
    const std::string text = recordOf(s);
    for (const char* line : {"set = KR\n", "NDIM = 2\n", "surface scan = no\n", "Zmin = 8\n", "Amax = 19\n",
                             "IMIRR = 0\n", "mass table = AME2003.dat\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_NE(text.find("version = " + std::string(emass::programVersion()) + "\n"), std::string::npos);
    EXPECT_NE(text.find("mass table SHA-256 = " + kDigest + "\n"), std::string::npos);
    // Every number reads back as the very same double.
    const auto valueOf = [&](const std::string& name) {
        const std::size_t at = text.find("\n" + name + " = ");
        EXPECT_NE(at, std::string::npos) << name;
        return std::strtod(text.c_str() + at + name.size() + 4, nullptr);
    };
    EXPECT_EQ(valueOf("ZCOUL"), 1.9);
    EXPECT_EQ(valueOf("c1"), 0.1 + 0.2);
    EXPECT_EQ(valueOf("av"), s.params.av);
    EXPECT_EQ(valueOf("Xlam0"), s.params.Xlam0);
    // Not asked: said so.
    s.Amin.reset();
    s.Amax.reset();
    EXPECT_NE(recordOf(s).find("Amin = not asked\n"), std::string::npos);
}

TEST(RunRecord, NamesTheFirstDifference) {
    const RunSettings base = krSettings();
    const std::string expected = recordOf(base);
    struct Case {
        const char* what;
        std::function<std::string()> recorded;
        const char* says;  // part of the message; empty: accepted
    };
    const auto with = [&](const std::function<void(RunSettings&)>& change) {
        RunSettings s = base;
        change(s);
        return recordOf(s);
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = expected;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::vector<Case> cases = {
        {"the same settings", [&] { return expected; }, ""},
        // ZCOUL is printed as an integer in the header: 1.0 and 1.9 look alike there.
        {"ZCOUL 1.9 for 1.0", [&] { return with([](RunSettings& s) { s.params.ZCOUL = 1.9; }); },
         "computed with ZCOUL = \"1.8999999999999999\" where this run has ZCOUL = \"1\""},
        {"c1 below the printed decimals",
         [&] { return with([](RunSettings& s) { s.params.c1 += 1e-12; }); }, "computed with c1 = "},
        {"another mass table of the same name", [&] { return recordOf(base, std::string(64, 'f')); },
         "computed with mass table SHA-256 = \"ffff"},
        // The build that wrote the results is provenance: another build of the
        // same physics continues them, and so does an old record (version
        // 1.0.0, no commit line).
        {"another version and commit",
         [&] {
             const std::string v = std::string("version = ") + emass::programVersion() + "\n";
             const std::string c = std::string("commit = ") + emass::programCommit() + "\n";
             std::string t = expected;
             t.replace(t.find(v), v.size(), "version = 0.9\n");
             t.replace(t.find(c), c.size(), "commit = 0123abc\n");
             return t;
         },
         ""},
        {"an old record: version 1.0.0, no commit line",
         [&] {
             const std::string v = std::string("version = ") + emass::programVersion() + "\n";
             const std::string c = std::string("commit = ") + emass::programCommit() + "\n";
             std::string t = expected;
             t.replace(t.find(c), c.size(), "");
             t.replace(t.find(v), v.size(), "version = 1.0.0\n");
             return t;
         },
         ""},
        {"the first of two differences", [&] {
             return with([](RunSettings& s) {
                 s.NDIM = 3;
                 s.params.V0 = 0;
             });
         },
         "computed with NDIM = \"3\""},
        {"a damaged line, its carriage return shown escaped", [&] { return replaced("NDIM = 2\n", "NDIM\r = 2\n"); },
         "it holds the setting \"NDIM\\x0d\" where this run records NDIM"},
        {"a line that is no setting", [&] { return replaced("NDIM = 2\n", "NDIM: 2\r\n"); },
         "it holds the line \"NDIM: 2\\x0d\", which is no setting"},
        {"cut short", [&] { return expected.substr(0, expected.find("ZCOUL")); }, "it ends before the setting ZCOUL"},
        {"a setting more", [&] { return expected + "extra = 1\n"; }, "it holds the setting \"extra\""},
        {"results of the reduced starts",
         [&] { return with([](RunSettings& s) { s.starts = emass::StartingShapeSet::SphericalAndNegativeBeta4; }); },
         "starting shapes"},
        // The pairing correction changes every energy: results with it are
        // not continued without it, nor with another method or gap.
        {"results with the pairing correction",
         [&] { return with([](RunSettings& s) { s.pairing.method = emass::PairingMethod::Bcs; }); },
         "it holds the setting \"pairing\" where this run records Zmin"},
        {"a long value, cut", [&] { return replaced("set = KR\n", "set = " + std::string(200, 'K') + "\n"); },
         "computed with set = \"KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK...\""},
    };
    for (const Case& c : cases) {
        try {
            emass::checkRunRecord(c.recorded(), expected);
            EXPECT_STREQ(c.says, "") << c.what << ": accepted";
        } catch (const ReadError& e) {
            const std::string message = e.what();
            EXPECT_STRNE(c.says, "") << c.what << ": " << message;
            if (*c.says == '\0') continue;
            EXPECT_EQ(message.rfind("EMASS.SETTINGS: cannot be resumed: ", 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find("run without --resume to start afresh"), std::string::npos) << c.what;
            EXPECT_EQ(message.find('\r'), std::string::npos) << c.what;
        }
    }
}

// The pairing lines stand only in the record of a run with the correction;
// another method or gap constant is refused.
TEST(RunRecord, PairingIsRecordedWhenAskedForOnly) {
    RunSettings s = krSettings();
    EXPECT_EQ(recordOf(s).find("pairing"), std::string::npos);
    s.pairing.method = emass::PairingMethod::Bcs;
    const std::string bcs = recordOf(s);
    EXPECT_NE(bcs.find("pairing = bcs\npairing gap constant = 4.7999999999999998\n"), std::string::npos);
    RunSettings other = s;
    other.pairing.method = emass::PairingMethod::LipkinNogami;
    EXPECT_THROW(emass::checkRunRecord(recordOf(other), bcs), ReadError);
    other = s;
    other.pairing.gapConstant = 5.0;
    EXPECT_THROW(emass::checkRunRecord(recordOf(other), bcs), ReadError);
    EXPECT_THROW(emass::checkRunRecord(recordOf(krSettings()), bcs), ReadError);
    EXPECT_NO_THROW(emass::checkRunRecord(bcs, bcs));
}

// forEachSetting pairs every row of the table with a member once, in the
// table's order (the order the record is written in), and the form of each
// recorded row is that of its member's type.
TEST(RunRecord, EveryRowOfTheSettingsTableHasItsMember) {
    using emass::SettingForm;
    RunSettings s;
    std::vector<std::string_view> visited;
    emass::forEachSetting(s, [&](const emass::RunSettingField& f, auto& member) {
        visited.push_back(f.member);
        using T = std::decay_t<decltype(member)>;
        const SettingForm form = std::is_same_v<T, std::string>             ? SettingForm::Word
                                 : std::is_same_v<T, int>                   ? SettingForm::Integer
                                 : std::is_same_v<T, bool>                  ? SettingForm::YesNo
                                 : std::is_enum_v<T>                        ? SettingForm::Enumeration
                                 : std::is_same_v<T, double>                ? SettingForm::ExactReal
                                 : std::is_same_v<T, std::optional<double>> ? SettingForm::OptionalReal
                                 : std::is_same_v<T, emass::ModelParameters> ? SettingForm::Parameters
                                                                             : SettingForm::Unrecorded;
        if (f.form != SettingForm::Unrecorded) {
            EXPECT_EQ(f.form, form) << f.member;
        }
        // A name for every field of one line in the file.
        EXPECT_EQ(f.form == SettingForm::Unrecorded || f.form == SettingForm::Parameters, f.name.empty()) << f.member;
    });
    ASSERT_EQ(visited.size(), emass::kRunSettingFields.size());
    for (std::size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(visited[i], emass::kRunSettingFields[i].member);
}

// Every recorded field, written and read back through the table, is the
// value written, whichever of the fields written only when set are there.
TEST(RunRecord, SettingsReadBackAsWritten) {
    RunSettings classic = krSettings();
    RunSettings paired = classic;
    paired.pairing = {emass::PairingMethod::LipkinNogami, 0.1 + 0.2};
    paired.starts = emass::StartingShapeSet::SphericalAndNegativeBeta4;
    paired.pesScan = true;
    RunSettings massTable = classic;
    massTable.Zmin = -8;
    massTable.Zmax = 9.5;
    massTable.Amin.reset();
    massTable.Amax.reset();
    RunSettings user = classic;
    user.KEY = emass::kUserSetKey;
    user.setLabel = "USER";
    user.NDIM = 4;
    user.params.IMIRR = 1;
    user.params.c1 = 0.1 + 0.2;
    user.pairing.method = emass::PairingMethod::Bcs;
    for (const RunSettings& s : {classic, paired, massTable, user}) {
        const std::string text = recordOf(s);
        // Each value is written to the last bit, so the same text is the
        // same settings.
        const RunSettings back = emass::recordedSettings(text, "EMASS.SETTINGS");
        EXPECT_EQ(recordOf(back), text);
        EXPECT_EQ(back.KEY, s.KEY);
    }
    // A field always written that is missing, or a value not of its form, is refused.
    const std::string text = recordOf(classic);
    const auto without = [&](const std::string& line) {
        std::string t = text;
        t.erase(t.find(line), line.size());
        return t;
    };
    EXPECT_THROW(emass::recordedSettings(without("NDIM = 2\n"), "EMASS.SETTINGS"), ReadError);
    std::string bad = text;
    bad.replace(bad.find("surface scan = no"), 17, "surface scan = maybe");
    EXPECT_THROW(emass::recordedSettings(bad, "EMASS.SETTINGS"), ReadError);
}

TEST(RunRecord, FilesOfTheFolder) {
    RunFolder folder;
    EXPECT_FALSE(emass::readRunRecord(folder.path()).has_value());
    emass::writeRunRecord(folder.path(), "one\n");
    emass::writeRunRecord(folder.path(), "two\n");
    EXPECT_EQ(emass::readRunRecord(folder.path()), std::optional<std::string>("two\n"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);  // nothing beside it
    emass::removeRunRecord(folder.path());
    EXPECT_FALSE(folder.exists("EMASS.SETTINGS"));
    emass::removeRunRecord(folder.path());  // nothing to remove: fine
    folder.write("plain", "a file\n");
    EXPECT_THROW(emass::writeRunRecord(folder / "plain", "x\n"), emass::WriteError);

    folder.write("table.dat", "abc");
    EXPECT_EQ(emass::fileDigest(folder / "table.dat", "table.dat"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_THROW(emass::fileDigest(folder / "none.dat", "none.dat"), ReadError);
}

}  // namespace

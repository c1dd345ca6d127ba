// Reading EMASS.DAT back, the derived quantities of theory and experiment,
// and the statistics by region.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "analysis/derive.hpp"
#include "analysis/derived_quantities.hpp"
#include "analysis/emass_file.hpp"
#include "analysis/stats.hpp"
#include "analysis/table_output.hpp"
#include "analysis_fixture.hpp"
#include "program/mass_table.hpp"
#include "core/errors.hpp"

namespace {

using emass::ReadError;
using emass::analysis::derivedQuantity;
using emass::analysis::EmassFile;
using emass::analysis::MassExcesses;
using emass::analysis::Quantity;
using emass::analysis::readEmassFile;
using emass::testing::emassDatText;
using emass::testing::ethFor;
using emass::testing::FixtureRow;

std::filesystem::path mass2020() { return std::filesystem::path(EMASS_SOURCE_DIR) / "data" / "mass.mas20"; }

TEST(EmassFile, ColumnsOfEveryNDIM) {
    for (int NDIM = 1; NDIM <= 4; ++NDIM) {
        const EmassFile f = readEmassFile(
            emassDatText({{16, 8, 0.0123, -127.0, -4.737}, {12, 6, -0.2, -92.0, 0.0}, {17, 8, 0.1, -131.0, 0, false}},
                         NDIM),
            "EMASS.DAT");
        ASSERT_EQ(f.NDIM, NDIM);
        EXPECT_EQ(f.setLabel, "KR");
        ASSERT_EQ(f.rows.size(), 3u);
        const auto& r = f.rows[0];
        EXPECT_EQ(r.A, 16);
        EXPECT_EQ(r.Z, 8);
        EXPECT_EQ(r.line, 11);
        EXPECT_EQ(*r.beta[0], 0.0123) << NDIM;
        // The coefficients not varied are missing; beta3 only with NDIM 4.
        EXPECT_EQ(r.beta[1].has_value(), NDIM == 4) << NDIM;
        EXPECT_EQ(r.beta[2].has_value(), NDIM >= 2) << NDIM;
        EXPECT_EQ(r.beta[3].has_value(), NDIM >= 3) << NDIM;
        EXPECT_EQ(*r.Esh, -1.0);
        EXPECT_EQ(*r.Eth, -127.0);
        EXPECT_EQ(*r.Mexp, -4.737);
        EXPECT_TRUE(r.measured() && r.computed());
        // 12C: a mass excess of exactly 0 is a measurement; Eexp is not 0.
        EXPECT_TRUE(f.rows[1].measured());
        EXPECT_EQ(*f.rows[1].Mexp, 0.0);
        // Not in the table: Eexp and Mexp both 0.
        EXPECT_FALSE(f.rows[2].measured());
    }
}

TEST(EmassFile, UnusualRows) {
    std::string text = emassDatText({{16, 8, 0.0, -127.0, -4.737}, {17, 8, 0.0, 100.0, -0.809}});
    // A field too large for its 12 columns, as the run prints it.
    const std::size_t mexp = text.rfind('\n', text.size() - 2) + 1 + 13 + 5 * 12;
    std::string wide = text;
    wide.replace(mexp, 12, "************");
    const EmassFile f = readEmassFile(wide, "EMASS.DAT");
    EXPECT_FALSE(f.rows[1].computed());  // Eth 100: no energy below 100 MeV was found
    EXPECT_FALSE(f.rows[1].Mexp.has_value());
    EXPECT_FALSE(f.rows[1].measured());
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_EQ(f.warnings[0], "EMASS.DAT: line 12: Mexp is asterisks (too large for its field), read as missing");

    // A run stopped in the middle of its last row.
    const EmassFile cut = readEmassFile(text.substr(0, text.size() - 20), "EMASS.DAT");
    EXPECT_EQ(cut.rows.size(), 1u);
    ASSERT_EQ(cut.warnings.size(), 1u);
    EXPECT_NE(cut.warnings[0].find("line 12: an incomplete last row"), std::string::npos);
}

TEST(EmassFile, TextsThatAreNotResultTables) {
    const std::string good = emassDatText({{16, 8, 0.0, -127.0, -4.737}, {17, 8, 0.0, -131.0, -0.809}});
    std::string badRow = good;
    badRow.replace(badRow.find("     17     8"), 13, "     17     x");
    std::string shortRow = good;
    shortRow.insert(shortRow.find("     17     8"), "  16  8  -1.0\n");
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"no column header", "KR\n=====\n 16 8 1.0\n", "is not a result table of emass: no column header"},
        {"a mass table", "16 8 -4.737\n", "is not a result table of emass"},
        {"Z not a number", badRow, "line 12: A and Z (columns 2-13) are not whole numbers"},
        {"a row of another layout", shortRow,
         "line 12: not a row of NDIM 2 (97 characters: A, Z and 7 fields of 12), but 13 characters"},
    };
    for (const auto& c : cases) {
        try {
            readEmassFile(c.text, "EMASS.DAT");
            ADD_FAILURE() << c.what;
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// Theory side by hand: masses chosen so that every quantity is a round number.
TEST(DerivedQuantities, HandValuesAndMissingNeighbours) {
    const double n = emass::analysis::kNeutronMassExcess, h = emass::analysis::kHydrogenMassExcess,
                 he = emass::analysis::kHelium4MassExcess;
    // (Z, N) -> mass excess
    const MassExcesses m = {{{50, 70}, -90.0},  {{50, 69}, -91.0}, {{50, 68}, -93.0}, {{49, 70}, -88.0},
                            {{48, 70}, -85.0},  {{48, 68}, -87.0}, {{51, 69}, -89.5}, {{49, 71}, -86.0},
                            {{6, 6}, 0.0},      {{6, 5}, 10.65}};
    const struct {
        Quantity q;
        long long Z, N;
        std::optional<double> expected;
    } cases[] = {
        {Quantity::S1n, 50, 70, -91.0 + n + 90.0},
        {Quantity::S2n, 50, 70, -93.0 + 2 * n + 90.0},
        {Quantity::S1p, 50, 70, -88.0 + h + 90.0},
        {Quantity::S2p, 50, 70, -85.0 + 2 * h + 90.0},
        {Quantity::Qalpha, 50, 70, -90.0 + 87.0 - he},
        {Quantity::QbetaMinus, 50, 70, -90.0 + 89.5},
        {Quantity::QEC, 50, 70, -90.0 + 86.0},
        // 12C: its mass excess of 0 is a value like any other.
        {Quantity::S1n, 6, 6, 10.65 + n},
        // Missing neighbours: missing, never 0.
        {Quantity::S2n, 50, 69, std::nullopt},
        {Quantity::S2p, 49, 70, std::nullopt},
        {Quantity::Qalpha, 6, 6, std::nullopt},
        {Quantity::S1n, 20, 20, std::nullopt},  // the nucleus itself is missing
    };
    for (const auto& c : cases) {
        const auto v = derivedQuantity(c.q, m, c.Z, c.N);
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << emass::analysis::quantityName(c.q) << c.Z << " " << c.N;
        if (c.expected) {
            EXPECT_DOUBLE_EQ(*v, *c.expected) << emass::analysis::quantityName(c.q);
        }
    }
}

// The experimental side agrees with the 2020 evaluation: separation energies
// and alpha-decay energies read off the file's neighbours by hand, and the
// file's own beta-decay energy column.
TEST(DerivedQuantities, ExperimentFromThe2020Evaluation) {
    const MassExcesses m = emass::analysis::tableMassExcesses(emass::MassTable::load(mass2020()));
    const struct {
        const char* what;
        Quantity q;
        long long Z, N;
        double keV;
    } cases[] = {
        // 14O 8007.781 + 2 n 8071.31806 - 16O -4737.00217
        {"S2n 16O", Quantity::S2n, 8, 8, 8007.781 + 2 * 8071.31806 + 4737.00217},
        // 16O -4737.00217 + n - 17O -808.76421
        {"S1n 17O", Quantity::S1n, 8, 9, -4737.00217 + 8071.31806 + 808.76421},
        // 206Pb -23785.506 + 2 n - 208Pb -21748.519
        {"S2n 208Pb", Quantity::S2n, 82, 126, -23785.506 + 2 * 8071.31806 + 21748.519},
        // 212Po -10369.408 - 208Pb -21748.519 - 4He 2424.91587
        {"Qalpha 212Po", Quantity::Qalpha, 84, 128, -10369.408 + 21748.519 - 2424.91587},
        {"Qalpha 210Po", Quantity::Qalpha, 84, 126, -15953.060 + 23785.506 - 2424.91587},
        // The file's beta-decay energies ("B-" column).
        {"Qbeta- 14C", Quantity::QbetaMinus, 6, 8, 156.4765},
        {"Qbeta- 16N", Quantity::QbetaMinus, 7, 9, 10420.9094},
        {"Qbeta- 60Co", Quantity::QbetaMinus, 27, 33, 2822.8058},
        {"Qbeta- 137Cs", Quantity::QbetaMinus, 55, 82, 1175.6285},
        {"QEC 14N", Quantity::QEC, 7, 7, -156.4765},
        {"S1p 15N", Quantity::S1p, 7, 8, 3019.89328 + 7288.971064 - 101.43809},
    };
    for (const auto& c : cases) {
        const auto v = derivedQuantity(c.q, m, c.Z, c.N);
        ASSERT_TRUE(v.has_value()) << c.what;
        // Within the last printed digit of the masses (1 eV for most heavy ones;
        // the file's own beta-decay energies come from unrounded masses).
        EXPECT_NEAR(*v * 1000.0, c.keV, 1e-3) << c.what;
    }
    // 16Ne is measured, 14Ne is not: no S2n from an estimate.
    EXPECT_FALSE(derivedQuantity(Quantity::S2n, m, 10, 6).has_value());
}

// The theory side of `derive` comes from Eth: M_th is the run's Mth before
// its rounding, and the experiment's M_exp of a nucleus not measured is
// missing.
TEST(Derive, TheoryFromEthAndTheFilesOwnExperiment) {
    const std::string text = emassDatText({{206, 82, 0.0, ethFor(206, 82, -23.7855, 0.4), -23.7855},
                                           {208, 82, 0.0, ethFor(208, 82, -21.7485, -0.2), -21.7485},
                                           {207, 82, 0.0, -1629.0, 0, false}});
    const EmassFile f = readEmassFile(text, "EMASS.DAT");
    const emass::analysis::OutputTable t =
        emass::analysis::derivedTable(f, {emass::analysis::fileExperimentalMassExcesses(f), "the file"});
    const auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            if (t.columns[i] == name) return i;
        }
        ADD_FAILURE() << name;
        return std::size_t{0};
    };
    ASSERT_EQ(t.rows.size(), 3u);
    const auto& lead = t.rows[1];
    EXPECT_NEAR(*lead[column("M_th")], -21.9485, 1e-4);
    EXPECT_NEAR(*lead[column("M_diff")], -0.2, 1e-4);
    // S2n by hand: theory (-23.7855 + 0.4) + 2 n - (-21.7485 - 0.2), experiment without the 0.4 and 0.2.
    EXPECT_NEAR(*lead[column("S2n_th")], -23.3855 + 2 * 8.07131806 + 21.9485, 1e-4);
    EXPECT_NEAR(*lead[column("S2n_exp")], -23.7855 + 2 * 8.07131806 + 21.7485, 1e-4);
    EXPECT_NEAR(*lead[column("S2n_diff")], 0.6, 1e-4);
    // 207Pb is computed but not measured: the theory has S1n of 208Pb, experiment has not.
    EXPECT_TRUE(lead[column("S1n_th")].has_value());
    EXPECT_FALSE(lead[column("S1n_exp")].has_value());
    EXPECT_FALSE(lead[column("S1n_diff")].has_value());
    EXPECT_FALSE(t.rows[2][column("M_exp")].has_value());
}

TEST(Derive, MissingValuesInEveryFormat) {
    emass::analysis::OutputTable t;
    t.notes = {"a note"};
    t.columns = {"A", "M"};
    t.decimals = {0, 4};
    t.rows = {{12.0, 0.0}, {13.0, std::nullopt}, {14.0, -0.00001}};
    const struct {
        emass::analysis::OutputFormat format;
        const char* text;
    } cases[] = {
        {emass::analysis::OutputFormat::csv, "A,M\n# a note\n12,0.0000\n13,\n14,0.0000\n"},
        {emass::analysis::OutputFormat::text, "# a note\n A       M\n12  0.0000\n13       -\n14  0.0000\n"},
        {emass::analysis::OutputFormat::json,
         "{\n  \"notes\": [\n    \"a note\"\n  ],\n  \"columns\": [\"A\", \"M\"],\n  \"rows\": [\n"
         "    {\"A\": 12, \"M\": 0.0000},\n    {\"A\": 13, \"M\": null},\n    {\"A\": 14, \"M\": 0.0000}\n  ]\n}\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        emass::analysis::writeTable(out, t, c.format);
        EXPECT_EQ(out.str(), c.text);
    }
}

// A small file with known residuals Mth - Mexp: the counts, rms, mean and sd
// of the whole file and of the regions, the worst nuclei, the known split
// and a peer on the same nuclei.
TEST(Stats, SmallFileWithKnownResiduals) {
    // 16O +1, 17O -1 (light, odd-A), 208Pb +2 (heavy even-even), 166Er -2
    // (heavy, deformed), 17F not measured, 18F +0.5 (odd-odd).
    const std::string text = emassDatText({{16, 8, 0.0, ethFor(16, 8, -4.737, 1.0), -4.737},
                                           {17, 8, 0.1, ethFor(17, 8, -0.8088, -1.0), -0.8088},
                                           {208, 82, 0.0, ethFor(208, 82, -21.7485, 2.0), -21.7485},
                                           {166, 68, 0.3, ethFor(166, 68, -67.1, -2.0), -67.1},
                                           {17, 9, 0.0, -128.0, 0, false},
                                           {18, 9, 0.02, ethFor(18, 9, 0.8731, 0.5), 0.8731}});
    const EmassFile f = readEmassFile(text, "EMASS.DAT");
    const MassExcesses experiment = emass::analysis::fileExperimentalMassExcesses(f);
    const std::set<std::pair<long long, long long>> known = {{8, 8}, {82, 126}};
    const MassExcesses peer = {{{8, 8}, -4.737 + 0.5}, {{82, 126}, -21.7485 - 0.5}, {{68, 98}, -67.1}};
    const emass::analysis::StatsReport r = emass::analysis::computeStats(
        f, experiment, std::make_pair(std::string("AME2003.dat"), known), {{"peer", peer}});

    EXPECT_EQ(r.nuclei, 5u);
    ASSERT_EQ(r.sections.size(), 3u);
    const auto region = [&](std::size_t section, const std::string& name) {
        for (const auto& g : r.sections[section].regions) {
            if (g.region == name) return g.of[0];
        }
        ADD_FAILURE() << name;
        return emass::analysis::Summary{};
    };
    const struct {
        std::size_t section;
        const char* region;
        std::size_t count;
        double rms, mean;
    } cases[] = {
        {0, "all", 5, std::sqrt((1 + 1 + 4 + 4 + 0.25) / 5.0), 0.5 / 5.0},
        {0, "A < 60", 3, std::sqrt(2.25 / 3.0), 0.5 / 3.0},
        {0, "A >= 150", 2, 2.0, 0.0},
        {0, "even-even", 3, std::sqrt(9.0 / 3.0), 1.0 / 3.0},
        {0, "odd-A", 1, 1.0, -1.0},
        {0, "odd-odd", 1, 0.5, 0.5},
        {0, "spherical |beta2| < 0.05", 3, std::sqrt(5.25 / 3.0), 3.5 / 3.0},
        {0, "deformed |beta2| >= 0.15", 1, 2.0, -2.0},
        {0, "near closed shells", 4, std::sqrt(6.25 / 4.0), 2.5 / 4.0},  // not 166Er
        {1, "all", 2, std::sqrt(2.5), 1.5},          // in the known table
        {2, "all", 3, std::sqrt(5.25 / 3.0), -2.5 / 3.0},  // not in it
    };
    for (const auto& c : cases) {
        const emass::analysis::Summary s = region(c.section, c.region);
        EXPECT_EQ(s.count, c.count) << c.region;
        ASSERT_TRUE(s.rms.has_value()) << c.region;
        EXPECT_NEAR(*s.rms, c.rms, 2e-4) << c.region;
        EXPECT_NEAR(*s.mean, c.mean, 2e-4) << c.region;
        EXPECT_NEAR(*s.sd * *s.sd + *s.mean * *s.mean, *s.rms * *s.rms, 1e-9) << c.region;
    }
    EXPECT_EQ(region(0, "60 <= A < 150").count, 0u);
    EXPECT_FALSE(region(0, "60 <= A < 150").rms.has_value());

    ASSERT_EQ(r.worst.size(), 5u);
    EXPECT_EQ(r.worst[0].A, 208);  // |2| first, the first of equal ones kept first
    EXPECT_EQ(r.worst[1].A, 166);
    EXPECT_EQ(r.worst[4].A, 18);

    // The peer on exactly the nuclei it shares with emass and experiment.
    ASSERT_EQ(r.models, (std::vector<std::string>{"emass", "peer"}));
    const auto& all = r.peers[0];
    EXPECT_EQ(all.count[0], 3u);
    EXPECT_NEAR(*all.rms[0][0], std::sqrt((1.0 + 4.0 + 4.0) / 3.0), 2e-4);
    EXPECT_NEAR(*all.rms[0][1], std::sqrt(0.5 / 3.0), 1e-12);
}

}  // namespace

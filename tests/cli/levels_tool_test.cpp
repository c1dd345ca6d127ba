// `emass levels`, run as the real executable: the level table, the shape and
// potential options, the labels of --labels, and the usage errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace emass {
namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string readAll(FILE* f) {
    std::string text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), f)) > 0) text.append(buffer.data(), n);
    return text;
}

// Runs `emass levels <arguments>`; standard error goes to a temporary file.
ToolRun levels(const std::string& arguments) {
    char errorPath[] = "/tmp/emass-levels-err-XXXXXX";
    const int fd = mkstemp(errorPath);
    EXPECT_GE(fd, 0);
    const std::string command = std::string(EMASS_EXECUTABLE) + " levels " + arguments + " 2>" + errorPath;
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{};
    run.out = readAll(pipe);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    FILE* err = fdopen(fd, "r");
    run.err = readAll(err);
    fclose(err);
    std::remove(errorPath);
    return run;
}

struct Level {
    int index;
    double energy;
    int twoOmega;
    int parity;
};

struct Table {
    std::vector<std::string> comments;
    std::vector<Level> levels;
    double shellCorrection = 0.0;
};

Table parse(const std::string& out) {
    Table t;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#", 0) == 0) {  // a comment record
            t.comments.push_back(line);
            if (line.rfind("# shell correction", 0) == 0) t.shellCorrection = std::stod(line.substr(18));
            continue;
        }
        std::istringstream fields(line);
        Level l{};
        EXPECT_TRUE(static_cast<bool>(fields >> l.index >> l.energy >> l.twoOmega >> l.parity)) << line;
        t.levels.push_back(l);
    }
    return t;
}

TEST(LevelsTool, SphericalNeutronLevelsOf208Pb) {
    const ToolRun run = levels("--A 208 --Z 82 --kind neutron");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Table t = parse(run.out);
    ASSERT_EQ(t.levels.size(), 1540u);
    for (std::size_t j = 0; j < t.levels.size(); ++j) {
        const Level& l = t.levels[j];
        ASSERT_EQ(l.index, static_cast<int>(j) + 1);
        if (j > 0) {
            ASSERT_LE(t.levels[j - 1].energy, l.energy);
        }
        ASSERT_TRUE(l.parity == 1 || l.parity == -1);
        ASSERT_TRUE(l.twoOmega >= 1 && l.twoOmega <= 39 && l.twoOmega % 2 == 1);
    }
    // The lowest level is the 1s1/2, then the three 1p levels of Omega 1/2,
    // 3/2 (1p3/2) and 1/2 (1p1/2), all of negative parity.
    EXPECT_EQ(t.levels[0].twoOmega, 1);
    EXPECT_EQ(t.levels[0].parity, 1);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(t.levels[j].parity, -1);
    EXPECT_LT(t.levels[0].energy, -30.0);
    EXPECT_LT(t.shellCorrection, -4.0);  // the doubly magic 208Pb
    ASSERT_EQ(t.comments.size(), 6u);
    EXPECT_NE(t.comments[0].find("A = 208  Z =  82  N = 126  kind neutron  set KR"), std::string::npos);
    EXPECT_NE(t.comments[1].find("reflection-symmetric yes"), std::string::npos);
    EXPECT_NE(t.comments[2].find("radius =  8.2004 fm"), std::string::npos) << t.comments[2];
    EXPECT_NE(t.comments[3].find("hbarOmegaPerp =   8.3038 MeV  hbarOmegaZ =   8.3038 MeV"), std::string::npos)
        << t.comments[3];
}

TEST(LevelsTool, ShapeAndPotentialOptions) {
    const Table base = parse(levels("--A 208 --Z 82 --kind proton --beta2 0.1").out);
    const Table octupole = parse(levels("--A 208 --Z 82 --kind proton --beta2 0.1 --beta3 0.05").out);
    ASSERT_EQ(octupole.levels.size(), 1540u);
    for (const Level& l : octupole.levels) ASSERT_EQ(l.parity, 0);
    EXPECT_NE(octupole.comments[1].find("reflection-symmetric no"), std::string::npos);

    // A deeper well binds every level more.
    const Table deeper = parse(levels("--A 208 --Z 82 --kind proton --beta2 0.1 --depth -70").out);
    ASSERT_EQ(deeper.levels.size(), 1540u);
    EXPECT_LT(deeper.levels[0].energy, base.levels[0].energy - 10.0);
    EXPECT_NE(deeper.comments[2].find("depth =  -70.0000 MeV"), std::string::npos) << deeper.comments[2];
    // The spin-orbit splitting of the 1p level (1p3/2 of Omega 3/2 and 1/2
    // below, 1p1/2 above) grows linearly with the strength lambda.
    const Table spherical = parse(levels("--A 208 --Z 82 --kind neutron").out);
    const Table half = parse(levels("--A 208 --Z 82 --kind neutron --lambda 21.12895").out);
    EXPECT_NE(spherical.comments[2].find("lambda =  42.2579"), std::string::npos) << spherical.comments[2];
    const double full = spherical.levels[3].energy - spherical.levels[1].energy;
    EXPECT_GT(full, 0.2);
    EXPECT_NEAR(half.levels[3].energy - half.levels[1].energy, full / 2, 0.05 * full);
    // The set KR* has another depth.
    const Table star = parse(levels("--A 208 --Z 82 --kind neutron --set KR*").out);
    EXPECT_NE(star.levels[0].energy, spherical.levels[0].energy);
}

TEST(LevelsTool, UsageErrors) {
    const ToolRun help = levels("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: emass levels"), std::string::npos);
    EXPECT_NE(help.out.find("--labels"), std::string::npos);
    for (const char* arguments :
         {"", "--A 208 --Z 82", "--A 208 --Z 82 --kind electron", "--A 208 --Z 82 --kind neutron --beta2",
          "--A 208 --Z 82 --kind neutron --beta2 x", "--A 208.5 --Z 82 --kind neutron",
          "--A 208 --Z 82 --kind neutron --set USER", "--A 208 --Z 82 --kind neutron --colour red",
          "--A 3 --Z 2 --kind neutron", "--A 208 --Z 82 --kind neutron --diffuseness 0", "stray",
          "--A 208 --Z 82 --kind neutron --labels yes", "--A 20 --Z 10 --kind neutron --equilibrium --beta2 0.1",
          "--A 20 --Z 10 --kind neutron --from EMASS.DAT --beta4 0", "--A 20 --Z 10 --kind neutron --equilibrium --from x",
          "--A 20 --Z 10 --kind neutron --from"}) {
        const ToolRun run = levels(arguments);
        EXPECT_EQ(run.status, kExitUsage) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("usage: emass levels"), std::string::npos) << arguments;
    }
    // A shape the surface cannot take stops with its stop text.
    const ToolRun stop = levels("--A 208 --Z 82 --kind neutron --beta2 -1.6");
    EXPECT_EQ(stop.status, kExitStop);
    EXPECT_NE(stop.err.find("ZERU1U2"), std::string::npos) << stop.err;
}

// A shape or potential beyond single precision: the tool stops with the
// stop text and prints no table of levels that are not numbers.
TEST(LevelsTool, SpectrumThatCannotBeTrustedPrintsNoTable) {
    for (const char* option : {"--beta2 1e40", "--depth -1e300", "--lambda 1e300"}) {
        const ToolRun run = levels(std::string("--A 16 --Z 8 --kind neutron ") + option);
        EXPECT_EQ(run.status, kExitStop) << option;
        EXPECT_EQ(run.out, "") << option;
        EXPECT_NE(run.err.find(" THE SINGLE-PARTICLE SPECTRUM OF THE NEUTRONS DID NOT CONVERGE\nQLNOCONV\n"),
                  std::string::npos)
            << option << ": " << run.err;
        EXPECT_EQ(run.err.find("NaN\n#"), std::string::npos) << option;
    }
}

// A level of --labels: the four columns of the plain table, then the
// largest oscillator component and the spherical content.
struct LabelledLevel {
    std::string plain;  // the line up to the parity, as the plain table has it
    int twoOmega = 0, parity = 0, N = 0, nZ = 0, lambda = 0;
    double weight = 0.0, sphericalWeight = 0.0;
    std::string label, nlj;
};

std::vector<LabelledLevel> parseLabelled(const std::string& out) {
    std::vector<LabelledLevel> levels;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#", 0) == 0) continue;
        std::istringstream fields(line);
        LabelledLevel l;
        int index = 0;
        double energy = 0.0;
        EXPECT_TRUE(static_cast<bool>(fields >> index >> energy >> l.twoOmega >> l.parity >> l.N >> l.nZ >>
                                      l.lambda >> l.weight >> l.label >> l.nlj >> l.sphericalWeight))
            << line;
        l.plain = line.substr(0, 33);
        levels.push_back(l);
    }
    return levels;
}

// The plain table's lines, comments apart from the column header.
std::vector<std::string> plainLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# index", 0) != 0 && line.rfind("#", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// l of a spectroscopic letter, -1 for none.
int orbitalL(char letter) {
    const std::string letters = "spdfghijklmnoqrtuvwxyz";
    const std::size_t at = letters.find(letter);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// The labels of a few well-known orbitals: 208Pb at the spherical shape
// (the last filled and first empty levels of each kind, the intruders near
// the Fermi level) and the neutrons of the deformed 168Er around N = 100.
TEST(LevelsTool, LabelsOfKnownOrbitals) {
    struct Spherical {
        const char* arguments;
        int first, last;  // 1-based level indices
        const char* nlj;
    };
    const std::string pbNeutrons = "--A 208 --Z 82 --kind neutron --labels";
    const std::string pbProtons = "--A 208 --Z 82 --kind proton --labels";
    const Spherical spherical[] = {
        {pbNeutrons.c_str(), 46, 50, "1h9/2"},   {pbNeutrons.c_str(), 51, 57, "1i13/2"},
        {pbNeutrons.c_str(), 63, 63, "3p1/2"},   // level 63 holds neutrons 125 and 126
        {pbNeutrons.c_str(), 64, 68, "2g9/2"},   {pbProtons.c_str(), 33, 38, "1h11/2"},
        {pbProtons.c_str(), 41, 41, "3s1/2"},    // protons 81 and 82
        {pbProtons.c_str(), 42, 46, "1h9/2"},
    };
    for (const Spherical& c : spherical) {
        const ToolRun run = levels(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<LabelledLevel> t = parseLabelled(run.out);
        for (int i = c.first; i <= c.last; ++i) {
            EXPECT_EQ(t[i - 1].nlj, c.nlj) << c.arguments << " level " << i;
            EXPECT_GT(t[i - 1].sphericalWeight, 0.99) << c.arguments << " level " << i;
        }
    }

    // 168Er at beta2 = 0.28: the Nilsson orbitals that the odd neighbours
    // 165Er .. 171Er have as ground states, around level 50 (N = 100); the
    // order of the close pairs is left open.
    const ToolRun er = levels("--A 168 --Z 68 --kind neutron --beta2 0.28 --labels");
    ASSERT_EQ(er.status, 0) << er.err;
    const std::vector<LabelledLevel> t = parseLabelled(er.out);
    std::multiset<std::string> near;
    for (int i = 48; i <= 54; ++i) near.insert(t[i - 1].label);
    EXPECT_EQ(near, (std::multiset<std::string>{"5/2[642]", "5/2[523]", "1/2[521]", "7/2[633]", "5/2[512]",
                                                "7/2[514]", "9/2[624]"}));
    // The deformed levels are no longer one spherical l, j.
    EXPECT_LT(t[50 - 1].sphericalWeight, 0.9);
}

// Every label obeys the asymptotic rules (N - nz - Lambda = 2 n_rho,
// Omega = Lambda +- 1/2, parity (-1)^N), the spherical label those of l, j,
// and the plain columns are those of the run without --labels.
TEST(LevelsTool, LabelsObeyTheSelectionRulesAndKeepTheTable) {
    for (const char* arguments : {"--A 208 --Z 82 --kind neutron", "--A 168 --Z 68 --kind neutron --beta2 0.28",
                                  "--A 168 --Z 68 --kind proton --beta2 -0.2 --beta4 0.05",
                                  "--A 226 --Z 88 --kind proton --beta2 0.15 --beta3 0.1"}) {
        const ToolRun plain = levels(arguments);
        const ToolRun labelled = levels(std::string(arguments) + " --labels");
        ASSERT_EQ(labelled.status, 0) << labelled.err;
        EXPECT_EQ(plainLines(plain.out), plainLines(labelled.out)) << arguments;
        const Table table = parse(plain.out);
        const std::vector<LabelledLevel> t = parseLabelled(labelled.out);
        ASSERT_EQ(t.size(), table.levels.size()) << arguments;
        std::istringstream plainText(plain.out);
        std::string line;
        std::size_t j = 0;
        while (std::getline(plainText, line)) {
            if (line.rfind("#", 0) == 0) continue;
            ASSERT_EQ(t[j].plain, line) << arguments;  // the energies as without --labels
            ++j;
        }
        for (const LabelledLevel& l : t) {
            const std::string where = std::string(arguments) + ": " + l.label + " " + l.nlj;
            ASSERT_GE(l.N - l.nZ - l.lambda, 0) << where;
            ASSERT_EQ((l.N - l.nZ - l.lambda) % 2, 0) << where;
            ASSERT_TRUE(l.twoOmega == 2 * l.lambda + 1 || l.twoOmega == 2 * l.lambda - 1) << where;
            if (l.parity != 0) {
                ASSERT_EQ(l.N % 2 == 0 ? 1 : -1, l.parity) << where;
            }
            const bool wide = l.N > 9 || l.nZ > 9 || l.lambda > 9;
            const std::string gap = wide ? "," : "";
            ASSERT_EQ(l.label, std::to_string(l.twoOmega) + "/2[" + std::to_string(l.N) + gap +
                                   std::to_string(l.nZ) + gap + std::to_string(l.lambda) + "]")
                << where;
            ASSERT_TRUE(l.weight > 0.0 && l.weight <= 1.0) << where;
            // n l 2j/2 with a letter for l.
            const std::size_t letter = l.nlj.find_first_not_of("0123456789");
            ASSERT_TRUE(letter != std::string::npos && letter > 0) << where;
            const int orbital = orbitalL(l.nlj[letter]);
            ASSERT_GE(orbital, 0) << where;
            const int twoJ = std::stoi(l.nlj.substr(letter + 1));
            ASSERT_EQ(l.nlj.substr(l.nlj.size() - 2), "/2") << where;
            ASSERT_TRUE(twoJ == 2 * orbital + 1 || twoJ == 2 * orbital - 1) << where;
            ASSERT_GE(twoJ, l.twoOmega) << where;
            if (l.parity != 0) {
                ASSERT_EQ(orbital % 2 == 0 ? 1 : -1, l.parity) << where;
            }
            ASSERT_TRUE(l.sphericalWeight > 0.0 && l.sphericalWeight <= 1.0) << where;
        }
    }
}

// --equilibrium finds the shape a run finds; --from takes the shape of the
// nucleus's row of an EMASS.DAT (and its set); a nucleus the file lacks is
// an input that cannot be used (status 2, the file named).
TEST(LevelsTool, EquilibriumShapeOnRequest) {
    char folder[] = "/tmp/emass-levels-run-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const std::string run = std::string(EMASS_EXECUTABLE) + " run --set KR --Z 10:10 --A 20:20 --reference " +
                            EMASS_MASS_TABLE_PATH + " --output-dir " + dir + " --quiet >/dev/null 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::ifstream table(dir + "/EMASS.DAT");
    std::string line, row;
    while (std::getline(table, line)) row = line;
    std::istringstream fields(row);
    double A = 0, Z = 0, beta2 = 0, beta4 = 0;
    ASSERT_TRUE(static_cast<bool>(fields >> A >> Z >> beta2 >> beta4)) << row;
    ASSERT_GT(beta2, 0.1) << row;  // 20Ne is prolate

    const auto shapeLine = [](const Table& t) { return t.comments.at(1); };
    char expected[160];
    std::snprintf(expected, sizeof expected, "# shape beta2 =%8.4f  beta3 =%8.4f  beta4 =%8.4f", beta2, 0.0, beta4);
    const ToolRun from = levels("--A 20 --Z 10 --kind neutron --from " + dir + "/EMASS.DAT");
    ASSERT_EQ(from.status, 0) << from.err;
    const Table fromTable = parse(from.out);
    EXPECT_EQ(shapeLine(fromTable).rfind(expected, 0), 0u) << shapeLine(fromTable);
    const ToolRun equilibrium = levels("--A 20 --Z 10 --kind neutron --equilibrium");
    ASSERT_EQ(equilibrium.status, 0) << equilibrium.err;
    const Table eqTable = parse(equilibrium.out);
    EXPECT_EQ(shapeLine(eqTable).rfind(expected, 0), 0u) << shapeLine(eqTable);
    // The same shape to the row's four decimals: the same levels to about that.
    ASSERT_EQ(eqTable.levels.size(), fromTable.levels.size());
    EXPECT_NEAR(eqTable.levels[0].energy, fromTable.levels[0].energy, 0.01);
    EXPECT_NE(eqTable.shellCorrection, parse(levels("--A 20 --Z 10 --kind neutron").out).shellCorrection);

    const ToolRun missing = levels("--A 22 --Z 10 --kind neutron --from " + dir + "/EMASS.DAT");
    EXPECT_EQ(missing.status, kExitReadError);
    EXPECT_NE(missing.err.find("EMASS.DAT"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("A = 22, Z = 10"), std::string::npos) << missing.err;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace emass

// Whole runs of the program for one nucleus each: the doubly magic 208Pb
// must come out spherical and close to its measured binding energy, 238U
// prolate. Each runs the complete dialogue once (several hundred energy
// evaluations).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace emass {
namespace {

struct RunResult {
    std::string emass;    // EMASS.DAT
    std::string console;  // standard output
    int status = -1;
};

RunResult runOneNucleus(int Z, int A) {
    std::string pattern = (std::filesystem::temp_directory_path() / "emass-shape-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    EXPECT_TRUE(std::filesystem::exists(EMASS_MASS_TABLE_PATH))
        << "the mass table " << EMASS_MASS_TABLE_PATH << " is missing; set EMASS_MASS_TABLE when configuring";
    EXPECT_NE(mkdtemp(buffer.data()), nullptr);
    const std::filesystem::path folder = buffer.data();
    std::filesystem::create_symlink(std::filesystem::absolute(EMASS_MASS_TABLE_PATH), folder / "AME2003.dat");
    {
        std::ofstream answers(folder / "answers.txt");
        answers << "0\n0\n" << Z << " " << Z << "\n" << A << " " << A << "\n";
    }
    const std::string command = "cd '" + folder.string() + "' && '" + EMASS_EXECUTABLE +
                                "' < answers.txt > console.txt 2> errors.txt";
    const int status = std::system(command.c_str());
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto read = [&](const char* name) {
        std::ifstream in(folder / name);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    r.emass = read("EMASS.DAT");
    r.console = read("console.txt");
    std::filesystem::remove_all(folder);
    return r;
}

struct Row {
    int A = 0, Z = 0;
    double beta2 = 0, beta4 = 0, Esh = 0, Eexp = 0, Eth = 0, Mexp = 0, Mth = 0;
};

// The last line of EMASS.DAT: the row of the nucleus (set "KR", NDIM 2).
Row lastRow(const std::string& table) {
    std::istringstream lines(table);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (!line.empty()) last = line;
    }
    Row r;
    std::istringstream fields(last);
    EXPECT_TRUE(static_cast<bool>(fields >> r.A >> r.Z >> r.beta2 >> r.beta4 >> r.Esh >> r.Eexp >> r.Eth >> r.Mexp >>
                                  r.Mth))
        << last;
    return r;
}

TEST(EquilibriumShape, Lead208IsSphericalAndBoundAsMeasured) {
    const RunResult run = runOneNucleus(82, 208);
    ASSERT_EQ(run.status, 0) << run.console.substr(run.console.size() > 2000 ? run.console.size() - 2000 : 0);
    const Row r = lastRow(run.emass);
    ASSERT_EQ(r.A, 208);
    ASSERT_EQ(r.Z, 82);
    std::cout << "208Pb: beta2 " << r.beta2 << " beta4 " << r.beta4 << " Esh " << r.Esh << " Eexp " << r.Eexp
              << " Eth " << r.Eth << "\n";
    EXPECT_LT(std::abs(r.beta2), 0.02);
    EXPECT_LT(std::abs(r.Eth - r.Eexp), 2.0);
    EXPECT_LT(r.Esh, -5.0);  // a strong negative shell correction

    // The first energy evaluation is at the sphere. Its shell correction is
    // c1 times the neutron and proton corrections that `emass levels` gives
    // for that shape, so the tool uses the potential the energy uses.
    std::istringstream console(run.console);
    std::string line;
    double firstEsh = 0.0;
    bool found = false;
    while (!found && std::getline(console, line)) {
        std::istringstream f(line);
        double a, z, b2, b3, b4, b6, esh, e;
        if (f >> a >> z >> b2 >> b3 >> b4 >> b6 >> esh >> e && a == 208.0 && b2 == 0 && b4 == 0) {
            firstEsh = esh;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    auto toolShell = [](const char* kind) {
        const std::string command = std::string(EMASS_EXECUTABLE) + " levels --A 208 --Z 82 --kind " + kind;
        FILE* pipe = popen(command.c_str(), "r");
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
        const auto at = text.rfind("# shell correction");
        return at == std::string::npos ? 0.0 : std::stod(text.substr(at + 18));
    };
    // c1 of the header, printed with five decimals.
    const auto header = run.emass.find("\n V0,");
    ASSERT_NE(header, std::string::npos);
    std::istringstream parameters(run.emass.substr(run.emass.find("\n", run.emass.find("c1")) + 1));
    std::vector<double> values(9);
    for (double& v : values) parameters >> v;
    const double c1 = values[8];
    EXPECT_NEAR(firstEsh, c1 * (toolShell("neutron") + toolShell("proton")), 2e-4);
}

TEST(EquilibriumShape, Uranium238IsProlate) {
    const RunResult run = runOneNucleus(92, 238);
    ASSERT_EQ(run.status, 0);
    const Row r = lastRow(run.emass);
    ASSERT_EQ(r.A, 238);
    ASSERT_EQ(r.Z, 92);
    std::cout << "238U: beta2 " << r.beta2 << " beta4 " << r.beta4 << " Esh " << r.Esh << " Eexp " << r.Eexp
              << " Eth " << r.Eth << "\n";
    EXPECT_GT(r.beta2, 0.18);
    EXPECT_LT(r.beta2, 0.32);
    EXPECT_LT(std::abs(r.Eth - r.Eexp), 3.0);
}

}  // namespace
}  // namespace emass

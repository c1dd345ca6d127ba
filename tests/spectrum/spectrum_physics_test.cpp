// Physics of the single-particle spectrum: an oscillator potential gives the
// oscillator spectrum, a sphere gives 2j + 1 degenerate multiplets with
// spin-orbit partners in the right order, the reflection-asymmetric path
// agrees with the symmetric one on a symmetric shape, and protons sit above
// neutrons by the Coulomb energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "numeric/eigen_symmetric.hpp"
#include "numeric/quadrature.hpp"
#include "spectrum/block_hamiltonian.hpp"
#include "spectrum/mesh_tables.hpp"
#include "spectrum/oscillator_basis.hpp"
#include "spectrum_fixture.hpp"

namespace emass {
namespace {

using testing::lead208;
using testing::levelsBelow;
using testing::runMicroscopic;
using testing::Shape;

// Bound levels of one multiplet of a spherical potential differ only by the
// rounding of the single-precision matrices and by the cylindrical
// quadrature of a potential that is not a polynomial, which treats the Omega
// components of a j level slightly differently. The widest multiplet of
// 208Pb measured 0.00025 MeV (neutrons) and 0.00037 MeV (protons); the
// reflection-asymmetric path, with its larger matrices and the full mesh,
// differs from the symmetric one by up to 0.0007 MeV. 0.002 MeV is about
// three times the largest and far below the spacing of distinct levels.
constexpr float kDegeneracyTolerance = 0.002f;

TEST(SpectrumPhysics, OscillatorPotentialGivesTheOscillatorSpectrum) {
    // With V = (hbarOmegaPerp/2) eta + (hbarOmegaZ/2) xi^2 on the mesh and no
    // spin-orbit term the block matrix is diagonal, with the oscillator
    // energies hbarOmegaPerp (N_perp + 1) + hbarOmegaZ (n_z + 1/2): the
    // quadrature is exact for these integrands, so this checks the
    // normalisations, the radial weights, the axial tables and the kinetic
    // terms together.
    for (ReflectionSymmetry reflectionSymmetry : {ReflectionSymmetry::Asymmetric, ReflectionSymmetry::Symmetric}) {
        auto ws = std::make_unique<SpectrumWorkspace>();
        const int NMAX = 19, radial = 19, axial = 36;
        const float hbarOmegaPerp = 7.9f, hbarOmegaZ = 9.4f;
        ws->factorials = makeFactorialTable();
        gaussHermite(axial, ws->hermiteNodes.data(), ws->hermiteWeights.data(), 1.0e-10, ws->factorials);
        for (int k = 1; k <= axial; ++k) {
            if (reflectionSymmetry == ReflectionSymmetry::Symmetric) ws->hermiteWeights[k - 1] *= 2.0f;
            hermitePolynomials(ws->hermiteNodes[k - 1], NMAX + 1, &ws->hermiteOnMesh(k, 0),
                               ws->hermiteSlopeWork.data());
        }
        for (int j = 1; j <= radial; ++j) {
            ws->laguerreB[j - 1] = static_cast<float>(2 * j - 1);
            ws->laguerreC[j - 1] = static_cast<float>((j - 1) * (j - 1));
        }
        gaussLaguerre(radial, ws->laguerreNodes.data(), ws->laguerreWeights.data(), 0.0, ws->laguerreB.data(),
                      ws->laguerreC.data(), ws->factorials, 1.0e-10);
        buildNormalisationTables(ws->norms);
        const SpectrumConstants c = spectrumConstants(hbarOmegaPerp, hbarOmegaZ, 7.0f, 0.5f);
        for (int k = 1; k <= axial; ++k) {
            const float xi = ws->hermiteNodes[k - 1];
            for (int i = 1; i <= radial; ++i) {
                ws->centralOnMesh(i, k) = c.halfPerp * ws->laguerreNodes[i - 1] + c.halfZ * (xi * xi);
                ws->spinOrbitOnMesh(i, k) = 0.0f;
            }
        }
        buildRadialTables(*ws, radial, NMAX);
        buildAxialIntegrals(*ws, radial, axial, NMAX, reflectionSymmetry);

        double worstDiagonal = 0.0, worstOffDiagonal = 0.0;
        for (int twoOmega = 1; twoOmega <= 2 * NMAX + 1; twoOmega += 4) {
            for (int q = 1; q <= parityBlocks(reflectionSymmetry); ++q) {
                const int n = blockBasis(ws->basis, twoOmega, q, NMAX, reflectionSymmetry, 500.0f, hbarOmegaZ,
                                         hbarOmegaPerp);
                fillBlockHamiltonian(*ws, c, radial);
                for (int k1 = 1; k1 <= n; ++k1) {
                    const int nz = ws->basis.stateNz[k1 - 1];
                    const int Nperp = ws->basis.stateN[k1 - 1] - nz;
                    const double energy = hbarOmegaPerp * (Nperp + 1.0) + hbarOmegaZ * (nz + 0.5);
                    worstDiagonal = std::max(worstDiagonal, std::fabs(ws->blockHamiltonian(k1, k1) - energy) / energy);
                    for (int k2 = 1; k2 < k1; ++k2) {
                        worstOffDiagonal = std::max(worstOffDiagonal, std::fabs(double(ws->blockHamiltonian(k1, k2))));
                    }
                }
            }
        }
        EXPECT_LT(worstDiagonal, 1e-4) << "parity blocks " << parityBlocks(reflectionSymmetry);
        EXPECT_LT(worstOffDiagonal, 2e-3) << "parity blocks " << parityBlocks(reflectionSymmetry);  // MeV, elements up to 200
    }
}

struct Multiplet {
    float energy;  // mean of its cluster
    int twoJ;
    int parity;
    int l;
};

// Groups the bound levels of a spherical spectrum into multiplets. Levels of
// one parity closer than the tolerance form a cluster; a cluster holds one or
// more multiplets, each with one level in every block 2 Omega = 1, 3, ...,
// 2j. So the number of levels of the cluster with a given 2 Omega must not
// grow with Omega and must not skip a value; the number of multiplets with
// 2j = 2 Omega is the drop of that count at the next Omega. (Two multiplets
// of one parity can lie closer than the tolerance: the proton 1h9/2 and
// 2f7/2 of 208Pb do in this potential.)
std::vector<Multiplet> sphericalMultiplets(const std::vector<LevelRecord>& levels, float& widestSingle) {
    std::vector<Multiplet> out;
    widestSingle = 0.0f;
    for (int parity : {+1, -1}) {
        std::vector<LevelRecord> same;
        for (const LevelRecord& level : levels) {
            EXPECT_NE(level.parity, 0);
            if (level.parity == parity) same.push_back(level);
        }
        std::size_t start = 0;
        while (start < same.size()) {
            std::size_t end = start + 1;
            while (end < same.size() && same[end].energy - same[end - 1].energy < kDegeneracyTolerance) ++end;
            std::map<int, int> count;  // 2 Omega -> levels
            double sum = 0.0;
            for (std::size_t j = start; j < end; ++j) {
                ++count[same[j].twoOmega];
                sum += same[j].energy;
            }
            const float mean = static_cast<float>(sum / static_cast<double>(end - start));
            const int largest = count.rbegin()->first;
            for (int twoOmega = 1; twoOmega <= largest; twoOmega += 2) {
                const int here = count.count(twoOmega) ? count[twoOmega] : 0;
                const int next = count.count(twoOmega + 2) ? count[twoOmega + 2] : 0;
                EXPECT_GE(here, next) << "cluster near " << same[start].energy << " MeV, 2 Omega " << twoOmega;
                for (int m = 0; m < here - next; ++m) {
                    Multiplet mp{};
                    mp.energy = mean;
                    mp.twoJ = twoOmega;
                    mp.parity = parity;
                    // parity (-1)^l and j = l +- 1/2 fix l.
                    const int lBelow = (twoOmega - 1) / 2;
                    mp.l = ((lBelow % 2 == 0 ? 1 : -1) == parity) ? lBelow : lBelow + 1;
                    out.push_back(mp);
                }
            }
            if (count[1] == 1) widestSingle = std::max(widestSingle, same[end - 1].energy - same[start].energy);
            start = end;
        }
    }
    std::sort(out.begin(), out.end(), [](const Multiplet& a, const Multiplet& b) { return a.energy < b.energy; });
    return out;
}

void expectSphericalStructure(int kind) {
    Calculation calc;
    runMicroscopic(calc, kind, lead208(kind));
    ASSERT_EQ(calc.shape.reflectionSymmetry, ReflectionSymmetry::Symmetric);
    const std::vector<LevelRecord> bound = levelsBelow(calc, 0.0f);
    ASSERT_GT(bound.size(), 40u);
    float widest = 0.0f;
    const std::vector<Multiplet> multiplets = sphericalMultiplets(bound, widest);
    int states = 0;
    for (const Multiplet& m : multiplets) states += m.twoJ + 1;
    EXPECT_EQ(states, 2 * static_cast<int>(bound.size()));
    std::cout << (kind == Neutron ? "neutrons" : "protons") << ": " << multiplets.size()
              << " bound multiplets, widest spread " << widest << " MeV\n";

    // Spin-orbit: for each l the lowest j = l + 1/2 level lies below the
    // lowest j = l - 1/2 level.
    std::map<std::pair<int, int>, float> lowest;  // (l, 2j) -> energy
    for (const Multiplet& m : multiplets) {
        const auto key = std::make_pair(m.l, m.twoJ);
        if (!lowest.count(key)) lowest[key] = m.energy;
    }
    int pairs = 0;
    for (int l = 1; l <= 6; ++l) {
        const auto up = lowest.find({l, 2 * l + 1});
        const auto down = lowest.find({l, 2 * l - 1});
        if (up == lowest.end() || down == lowest.end()) continue;
        EXPECT_LT(up->second, down->second) << "l = " << l;
        ++pairs;
    }
    EXPECT_GE(pairs, 4);
    // The lowest level is the 1s1/2.
    EXPECT_EQ(multiplets.front().twoJ, 1);
    EXPECT_EQ(multiplets.front().parity, 1);
}

TEST(SpectrumPhysics, SphericalNeutronLevelsFormDegenerateMultiplets) { expectSphericalStructure(Neutron); }

TEST(SpectrumPhysics, SphericalProtonLevelsFormDegenerateMultiplets) { expectSphericalStructure(Proton); }

TEST(SpectrumPhysics, TinyOctupoleTakesTheAsymmetricPathToTheSameLevels) {
    for (int kind : {Neutron, Proton}) {
        Calculation symmetric, asymmetric;
        const double symmetricShell = runMicroscopic(symmetric, kind, lead208(kind), Shape{0.15, 0.0, 0.04, 0, 0});
        const double asymmetricShell = runMicroscopic(asymmetric, kind, lead208(kind), Shape{0.15, 1.0e-8, 0.04, 0, 0});
        ASSERT_EQ(symmetric.shape.reflectionSymmetry, ReflectionSymmetry::Symmetric);
        ASSERT_EQ(asymmetric.shape.reflectionSymmetry, ReflectionSymmetry::Asymmetric);
        const auto a = levelsBelow(symmetric, 0.0f);
        const auto b = levelsBelow(asymmetric, 0.0f);
        ASSERT_EQ(a.size(), b.size());
        float worst = 0.0f;
        for (std::size_t j = 0; j < a.size(); ++j) {
            EXPECT_EQ(a[j].twoOmega, b[j].twoOmega) << j;
            worst = std::max(worst, std::fabs(a[j].energy - b[j].energy));
        }
        EXPECT_LT(worst, kDegeneracyTolerance) << "kind " << kind;
        std::cout << "kind " << kind << ": largest difference " << worst << " MeV\n";
        EXPECT_NEAR(symmetricShell, asymmetricShell, 0.05);
    }
}

TEST(SpectrumPhysics, ProtonsLieAboveNeutronsByTheCoulombEnergy) {
    // The same potential for both kinds; protons add the field of the other
    // 81 protons, for a uniform sphere of radius R between (Z - 1) e^2 / R at
    // the surface and 1.5 (Z - 1) e^2 / R at the centre.
    Calculation neutrons, protons;
    const testing::Potential p = lead208(Neutron);
    runMicroscopic(neutrons, Neutron, p);
    runMicroscopic(protons, Proton, p);
    const double surface = 81.0 * 1.4399782 / p.radius;
    const double centre = 1.5 * surface;
    const SpectrumWorkspace& n = *neutrons.spectrum;
    const SpectrumWorkspace& z = *protons.spectrum;
    for (int j = 0; j < 60; ++j) {
        const double shift = z.levelEnergy[j] - n.levelEnergy[j];
        EXPECT_GT(shift, 0.85 * surface) << "level " << j + 1;
        EXPECT_LT(shift, 1.02 * centre) << "level " << j + 1;
    }
}

}  // namespace
}  // namespace emass

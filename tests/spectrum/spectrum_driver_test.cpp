// The spectrum driver: its level and block counts with the production
// settings, its stops, and the level list it hands to the shell correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "spectrum/single_particle_spectrum.hpp"
#include "spectrum_fixture.hpp"

namespace emass {
namespace {

using testing::lead208;
using testing::runMicroscopic;
using testing::Shape;

// Runs the spectrum again on the state the microscopic call left, with
// other basis settings; returns the stop text, or "" when none.
std::string stopOf(Calculation& calc, int NMAX) {
    try {
        passSpectrum(calc, calc.spectrum->hbarOmegaPerp, calc.spectrum->hbarOmegaZ, NMAX);
    } catch (const StopError& e) {
        return e.stopText();
    }
    return "";
}

TEST(SpectrumDriver, LevelAndBlockCountsOfTheProductionBasis) {
    Calculation calc;
    runMicroscopic(calc, Neutron, lead208(Neutron), Shape{0.2, 0, 0.05, 0, 0});
    EXPECT_EQ(calc.shape.reflectionSymmetry, ReflectionSymmetry::Symmetric);
    EXPECT_EQ(calc.spectrum->levelCount, 1540);
    EXPECT_EQ(calc.spectrum->blocksVisited, 40);
    EXPECT_EQ(calc.spectrum->emptyBlocks, 1);

    runMicroscopic(calc, Proton, lead208(Proton), Shape{0.2, 0.05, 0.05, 0, 0});
    EXPECT_EQ(calc.shape.reflectionSymmetry, ReflectionSymmetry::Asymmetric);
    EXPECT_EQ(calc.spectrum->levelCount, 1540);
    EXPECT_EQ(calc.spectrum->blocksVisited, 20);
    EXPECT_EQ(calc.spectrum->emptyBlocks, 0);
    EXPECT_TRUE(calc.ownRecords.events.empty());  // nothing to report

    // The list is ascending and the record carries the block of each level.
    const SpectrumWorkspace& ws = *calc.spectrum;
    for (int j = 0; j < ws.levelCount; ++j) {
        ASSERT_EQ(ws.levelEnergy[j], ws.levels[j].energy);
        if (j > 0) {
            ASSERT_LE(ws.levelEnergy[j - 1], ws.levelEnergy[j]);
        }
        ASSERT_EQ(ws.levels[j].parity, 0);
        ASSERT_TRUE(ws.levels[j].twoOmega % 2 == 1 && ws.levels[j].twoOmega <= 39);
    }
}

TEST(SpectrumDriver, DimensionStops) {
    Calculation symmetric;
    runMicroscopic(symmetric, Neutron, lead208(Neutron), Shape{0.1, 0, 0, 0, 0});
    Calculation asymmetric;
    runMicroscopic(asymmetric, Neutron, lead208(Neutron), Shape{0.1, 0.05, 0, 0, 0});
    ASSERT_EQ(asymmetric.shape.reflectionSymmetry, ReflectionSymmetry::Asymmetric);

    // The tables hold the orders of NMAX 30 at most, so 31 .. 34 are
    // rejected even for a reflection-symmetric shape.
    for (int NMAX : {31, 34, 35}) {
        EXPECT_EQ(stopOf(symmetric, NMAX), "NDMAX") << NMAX;
        EXPECT_EQ(stopOf(asymmetric, NMAX), "NDMAX") << NMAX;
    }
    EXPECT_EQ(stopOf(symmetric, 30), "NROQUANT");
    EXPECT_EQ(stopOf(asymmetric, 30), "NROQUANT");
    for (int NMAX = 24; NMAX <= 29; ++NMAX) EXPECT_EQ(stopOf(asymmetric, NMAX), "DIMBOUND") << NMAX;
    // Too small a basis leaves the shell correction without its 272 levels:
    // 165 states for NMAX 8, 286 for NMAX 10.
    EXPECT_EQ(stopOf(symmetric, 8), "NDLEVELS");
    EXPECT_EQ(stopOf(symmetric, 10), "");
    EXPECT_EQ(symmetric.spectrum->levelCount, 286);

    symmetric.basis.ILPUNL = 20;
    EXPECT_EQ(stopOf(symmetric, 19), "NDLAGR");
    symmetric.basis.ILPUNL = 19;
    symmetric.basis.ILPUNH = 38;
    EXPECT_EQ(stopOf(symmetric, 19), "NDHERM");
}

// A spectrum request of the neutrons of A = 208 with fixed oscillator quanta
// and a basis up to NMAX.
SpectrumRequest neutronsOf208(int NMAX) {
    SpectrumRequest request;
    request.hbarOmegaPerp = 8.0f;
    request.hbarOmegaZ = 7.0f;
    request.NMAX = NMAX;
    request.radiusScale = 7.0f;
    request.oscillatorMassFactor = 0.5f;
    request.A = 208;
    request.particles = 126;
    return request;
}

// The spectrum passes the state of its solves up: a potential whose values
// are not numbers leaves every block unconverged, each with its
// record, and the result says so; a sound potential converges. The spectrum
// itself does not stop: its caller decides.
TEST(SpectrumDriver, ResultCarriesTheStatusOfTheSolves) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        MeshPotential value;  // at every mesh point
        bool sound;
    };
    const Case cases[] = {
        {"a constant well", {-40.0f, 0.5f}, true},
        {"a central potential that is not a number", {nan, 0.5f}, false},
        {"a spin-orbit form factor that is not a number", {-40.0f, nan}, false},
        {"an infinite central potential", {-inf, 0.5f}, false},
    };
    const SpectrumRequest request = neutronsOf208(10);
    for (const Case& c : cases) {
        auto ws = std::make_unique<SpectrumWorkspace>();
        EventList records;
        const SpectrumResult r = singleParticleSpectrum(
            *ws, BasisSettings{}, request, [&c](float, float) { return c.value; }, records);
        const bool sound = r.converged() && r.levelsFinite && std::isfinite(r.shellCorrection);
        EXPECT_EQ(sound, c.sound) << c.what;
        const std::size_t recorded =
            static_cast<std::size_t>(std::count_if(records.events.begin(), records.events.end(), [](const auto& e) {
                return std::holds_alternative<BlockNotConverged>(e);
            }));
        EXPECT_EQ(recorded, static_cast<std::size_t>(r.unconvergedBlocks)) << c.what;
        EXPECT_EQ(r.unconvergedBlocks == 0, r.converged()) << c.what;
        if (c.sound) {
            EXPECT_EQ(ws->levelCount, 286) << c.what;
        }
    }
}

// Blocks that did not converge and a stop inside the block loop (a block
// beyond the capacity of the matrix): the records and the stop are
// those of the path that solves each block in its turn (with eigenvectors),
// for a loop that runs to its end and for one that stops.
TEST(SpectrumDriver, RecordsAndStopsOfTheBlockLoopAreThoseOfBlockByBlock) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SpectrumRequest request = neutronsOf208(10);
    request.reflectionSymmetry = ReflectionSymmetry::Asymmetric;
    const auto potential = [nan](float, float) { return MeshPotential{nan, 0.5f}; };
    for (int NMAX : {24, 10}) {
        request.NMAX = NMAX;
        std::vector<CalculationEvent> text[2];
        std::string stop[2];
        for (int withVectors = 0; withVectors < 2; ++withVectors) {
            auto ws = std::make_unique<SpectrumWorkspace>();
            EventList records;
            try {
                if (withVectors) {
                    labelledSingleParticleSpectrum(*ws, BasisSettings{}, request, potential, records);
                } else {
                    singleParticleSpectrum(*ws, BasisSettings{}, request, potential, records);
                }
            } catch (const StopError& e) {
                stop[withVectors] = e.stopText();
            }
            text[withVectors] = records.events;
        }
        EXPECT_EQ(stop[0], NMAX == 24 ? "DIMBOUND" : "") << NMAX;
        EXPECT_EQ(stop[1], stop[0]) << NMAX;
        EXPECT_EQ(text[0], text[1]) << NMAX;
        // A record per unconverged block: the loop of NMAX 10 runs through,
        // NMAX 24 stops at its first block, before any.
        const std::size_t blocks = static_cast<std::size_t>(std::count_if(
            text[0].begin(), text[0].end(), [](const auto& e) { return std::holds_alternative<BlockNotConverged>(e); }));
        EXPECT_EQ(blocks, NMAX == 24 ? 0u : 10u) << NMAX;
    }
}

}  // namespace
}  // namespace emass

// The total energy at a shape: liquid drop, pairing, stiffness, the
// microscopic calls and their combination, and the trace line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "energy/total_energy.hpp"
#include "program/parameter_sets.hpp"

namespace emass {
namespace {

constexpr double kOneThird = 0.33333298563957214;
constexpr double kBeta2Bound = 0.6000000238418579;

// The set "KR" of the program.
ModelParameters kr() { return krParameterSet().params; }

// Records every microscopic call and answers with the next of its values.
struct RecordingMicroscopic {
    std::vector<double> answers;
    std::vector<MicroscopicRequest> calls;

    MicroscopicFunction function() {
        return [this](const MicroscopicRequest& r) {
            calls.push_back(r);
            return answers.empty() ? 0.0 : answers[(calls.size() - 1) % answers.size()];
        };
    }
};

struct Evaluation {
    ModelParameters params;
    RecordingMicroscopic micro;
    EventList trace;
    EnergyContext ctx;
    EnergyEvaluation last;  // the latest evaluation

    Evaluation(const ModelParameters& p, int ndim, double A, double Z,
               std::vector<double> answers = {})
        : params(p), micro{std::move(answers), {}} {
        ctx = EnergyContext{&params, ndim, A, Z, &trace, micro.function()};
    }
    double at(const ShapeVector& x) {
        last = totalEnergy(ctx, x);
        return last.energy;
    }
};

ShapeVector shapeOf(std::initializer_list<double> first) {
    ShapeVector x{};
    int k = 0;
    for (double v : first) x[k++] = v;
    return x;
}

TEST(TotalEnergy, PairingFactorFollowsTheParitiesOfZAndN) {
    // Only the pairing term: E = delta / A^(1/3).
    ModelParameters p;
    p.apair = 1.0;
    struct Case {
        double A, Z;
        double delta;  // with I = (N - Z) / A
    };
    auto absI = [](double A, double Z) { return std::abs((A - 2 * Z) / A); };
    const Case cases[] = {
        {40, 20, 2.0},                       // even-even, N = Z
        {42, 21, 0.0},                       // odd-odd, N = Z
        {208, 82, 2.0 - absI(208, 82)},      // even-even
        {210, 83, absI(210, 83)},            // odd-odd
        {209, 83, 1.0 - absI(209, 83)},      // odd proton, protons fewer
        {41, 21, 1.0},                       // odd proton, protons more
        {39, 20, 1.0 - absI(39, 20)},        // odd neutron, neutrons fewer
        {209, 82, 1.0},                      // odd neutron, neutrons more
    };
    for (const Case& c : cases) {
        Evaluation e(p, 2, c.A, c.Z);
        const double E = e.at(ShapeVector{});
        EXPECT_NEAR(E * std::pow(c.A, kOneThird), c.delta, 1e-13) << c.A << " " << c.Z;
    }
}

TEST(TotalEnergy, EachCoefficientHasItsStiffnessFactor) {
    // E_LD = -A, so E = -A (1 + k beta^2) for a single nonzero coefficient.
    ModelParameters p;
    p.av = -1.0;
    p.g1 = 0.4;
    p.g2 = -0.3;
    const double A = 125.0;
    const double a13 = std::pow(A, kOneThird);
    struct Case {
        int slot;  // component of the NDIM 4 shape: beta2, beta3, beta4, beta6
        double k;
    };
    const Case cases[] = {
        {0, 0.4 * a13 - 0.3 / a13},
        {1, 1.5 * 0.4 * a13 - 2.25 * 0.3 / a13},
        {2, 2.0 * 0.4 * a13 - 4.0 * 0.3 / a13},
        {3, 3.0 * 0.4 * a13 - 9.0 * 0.3 / a13},
    };
    for (const Case& c : cases) {
        Evaluation e(p, 4, A, 50.0);
        ShapeVector x{};
        x[c.slot] = 0.3;
        const double k = (e.at(x) / -A - 1.0) / (0.3 * 0.3);
        EXPECT_NEAR(k, c.k, 1e-12) << c.slot;
    }
}

TEST(TotalEnergy, ShapeComponentsMapOntoTheCoefficientsByNDIM) {
    const ShapeVector x = shapeOf({0.11, 0.22, 0.33, 0.44, 0.55, 0.66});
    struct Case {
        int ndim;
        double beta2, beta3, beta4, beta6;
    };
    const Case cases[] = {
        {1, 0.11, 0.0, 0.0, 0.0},
        {2, 0.11, 0.0, 0.22, 0.0},
        {3, 0.11, 0.0, 0.22, 0.33},
        {4, 0.11, 0.22, 0.33, 0.44},
    };
    for (const Case& c : cases) {
        Evaluation e(kr(), c.ndim, 208.0, 82.0);
        e.at(x);
        ASSERT_EQ(e.micro.calls.size(), 2u);
        for (const MicroscopicRequest& r : e.micro.calls) {
            EXPECT_EQ(r.beta2, c.beta2) << c.ndim;
            EXPECT_EQ(r.beta3, c.beta3) << c.ndim;
            EXPECT_EQ(r.beta4, c.beta4) << c.ndim;
            EXPECT_EQ(r.beta5, 0.0) << c.ndim;
            EXPECT_EQ(r.beta6, c.beta6) << c.ndim;
        }
    }
    Evaluation e(kr(), 0, 208.0, 82.0);
    EXPECT_THROW(e.at(x), std::invalid_argument);
}

TEST(TotalEnergy, Beta2IsClampedToThePointSixBound) {
    // E_LD = -208, no shell correction; E = -208 (1 + 0.01 A^(1/3) 0.6^2).
    ModelParameters p;
    p.av = -1.0;
    p.g1 = 0.01;
    for (double sign : {1.0, -1.0}) {
        Evaluation e(p, 1, 208.0, 82.0);
        const double E = e.at(shapeOf({sign * 0.75}));
        EXPECT_EQ(e.micro.calls.at(0).beta2, sign * kBeta2Bound);
        Evaluation bound(p, 1, 208.0, 82.0);
        EXPECT_EQ(E, bound.at(shapeOf({sign * kBeta2Bound})));
        // The energy from the parts holds beta2 the same way.
        const EnergyEvaluation parts = energyFromParts(p, 208.0, 82.0, sign * 0.75, 0.0, 0.0, 0.0, 0.0, 0.0);
        EXPECT_EQ(parts.beta2, sign * kBeta2Bound);
        EXPECT_EQ(parts.energy, E);
        // The trace shows the beta2 held, with the energy.
        const EvaluationTrace held{208.0, 82.0, sign * kBeta2Bound, 0.0, 0.0, 0.0, 0.0, E};
        EXPECT_EQ(e.trace.events, std::vector<CalculationEvent>{held});
    }
}

TEST(TotalEnergy, CallsTheMicroscopicCorrectionForBothKindsAndTheMirror) {
    // KR with IMIRR 1 for 208Pb: four calls; the mirror calls carry N as the
    // second argument and the parameters of the other kind.
    ModelParameters p = kr();
    p.IMIRR = 1;
    const double A = 208.0, Z = 82.0, N = 126.0;
    const double I = (N - Z) / A;
    const double a13 = std::pow(A, kOneThird);
    const double Cs = p.csym * (1.0 + (2.0 - I) / (2.0 + I * A) - p.kappa / a13);

    Evaluation e(p, 2, A, Z, {-1.5, 2.25, 3.0, -0.75});
    const ShapeVector x = shapeOf({0.2, -0.1});
    e.at(x);
    ASSERT_EQ(e.micro.calls.size(), 4u);

    struct Expected {
        double second, depth, lambda;
        int kind;
    };
    const Expected expected[] = {
        {Z, p.V0 + Cs * I, p.Xlam0 * (1.0 + N / A), 0},
        {Z, p.V0 - Cs * I, p.Xlam0 * (1.0 + Z / A), 1},
        {N, p.V0 - Cs * I, p.Xlam0 * (1.0 + Z / A), 0},
        {N, p.V0 + Cs * I, p.Xlam0 * (1.0 + N / A), 1},
    };
    for (int i = 0; i < 4; ++i) {
        const MicroscopicRequest& r = e.micro.calls[i];
        EXPECT_EQ(r.A, A) << i;
        EXPECT_EQ(r.Z, expected[i].second) << i;
        EXPECT_EQ(r.beta2, 0.2) << i;
        EXPECT_EQ(r.beta4, -0.1) << i;
        EXPECT_NEAR(r.depth, expected[i].depth, 1e-12) << i;
        EXPECT_NEAR(r.radius, p.R0 * a13, 1e-12) << i;
        EXPECT_EQ(r.diffuseness, p.A0) << i;
        EXPECT_NEAR(r.spinOrbitLambda, expected[i].lambda, 1e-12) << i;
        EXPECT_EQ(r.kind, expected[i].kind) << i;
    }
    // Esh = c1 (S_n + S_p) + |I| (M_n + M_p).
    EXPECT_NEAR(e.last.Esh, p.c1 * (-1.5 + 2.25) + I * (3.0 - 0.75), 1e-14);
}

TEST(TotalEnergy, MirrorCallsOnlyForIMIRROneAndNDifferentFromZ) {
    struct Case {
        int IMIRR;
        double A, Z;
        std::size_t calls;
    };
    const Case cases[] = {{1, 208, 82, 4}, {1, 40, 20, 2}, {0, 208, 82, 2}, {2, 208, 82, 2}};
    for (const Case& c : cases) {
        ModelParameters p = kr();
        p.IMIRR = c.IMIRR;
        Evaluation e(p, 2, c.A, c.Z, {0.5, 0.25, 8.0, 16.0});
        e.at(ShapeVector{});
        EXPECT_EQ(e.micro.calls.size(), c.calls) << c.IMIRR << " " << c.A;
        const double I = std::abs((c.A - 2 * c.Z) / c.A);
        const double M = c.calls == 4 ? 24.0 : 0.0;
        EXPECT_NEAR(e.last.Esh, p.c1 * 0.75 + I * M, 1e-14) << c.IMIRR << " " << c.A;
    }
}

TEST(TotalEnergy, SphericalLeadIsShellCorrectionPlusLiquidDrop) {
    // Liquid drop of 208Pb with the KR set, evaluated independently in
    // 40-digit arithmetic: E_LD = -1624.944230417688909675811 MeV.
    Evaluation e(kr(), 2, 208.0, 82.0, {-1.25, 0.5});
    const double E = e.at(ShapeVector{});
    const double Esh = 0.7273623876 * (-1.25 + 0.5);
    EXPECT_NEAR(e.last.Esh, Esh, 1e-15);
    EXPECT_NEAR(E, Esh + -1624.944230417688909675811, 1e-10);
    // At the sphere every deformation factor is 1.
    EXPECT_EQ(e.last.stiffness, 1.0);
    EXPECT_EQ(E, e.last.Esh + e.last.ELD);
}

TEST(TotalEnergy, CoulombTermSubtractsZCOUL) {
    // Only the Coulomb term: ac Z (Z - ZCOUL) / A^(1/3) (1 - Z^(-2/3)).
    ModelParameters p;
    p.ac = 1.0;
    const double A = 100.0, Z = 40.0;
    const double shape = 1.0 / std::pow(A, kOneThird) * (1.0 - 1.0 / std::pow(Z, 0.6666669845581055));
    for (double zc : {0.0, 1.0}) {
        p.ZCOUL = zc;
        Evaluation e(p, 2, A, Z);
        EXPECT_NEAR(e.at(ShapeVector{}), Z * (Z - zc) * shape, 1e-12) << zc;
    }
}

TEST(TotalEnergy, RepeatedShapeGivesIdenticalTraceAndEnergy) {
    ModelParameters p = kr();
    p.IMIRR = 1;
    Evaluation e(p, 4, 210.0, 83.0, {-1.0, 0.3, 0.2, -0.1});
    const ShapeVector x = shapeOf({0.13, 0.02, -0.04, 0.01});
    const double E1 = e.at(x);
    ASSERT_EQ(e.trace.events.size(), 1u);
    const double E2 = e.at(x);
    EXPECT_EQ(E1, E2);
    ASSERT_EQ(e.trace.events.size(), 2u);
    EXPECT_EQ(e.trace.events[1], e.trace.events[0]);
    EXPECT_EQ(e.micro.calls.size(), 8u);
}

// An energy that is not a finite number is no result: NaN or infinite, from
// the macroscopic part or from the shell corrections, it stops the
// evaluation after its trace line and a record that says which it is.
TEST(TotalEnergy, EnergyThatIsNotFiniteStops) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double ModelParameters::*field;  // changed in the set KR, or nullptr
        double value;
        std::vector<double> answers;  // of the microscopic calls
        ShapeVector shape;
        EnergyNotFinite record;
    };
    const EnergyNotFinite kInfinite{false};
    const EnergyNotFinite kNotANumber{true};
    const Case cases[] = {
        {"av = -1e308", &ModelParameters::av, -1e308, {0.5, -0.25}, shapeOf({0.0, 0.0}), kInfinite},
        {"av = +1e308", &ModelParameters::av, 1e308, {0.5, -0.25}, shapeOf({0.1, 0.0}), kInfinite},
        {"g1 = 1e300", &ModelParameters::g1, 1e300, {0.5, -0.25}, shapeOf({0.3, 0.05}), kInfinite},
        {"an infinite shell correction", nullptr, 0.0, {0.5, inf}, shapeOf({0.1, 0.0}), kInfinite},
        {"a NaN shell correction", nullptr, 0.0, {nan, 0.5}, shapeOf({0.1, 0.0}), kNotANumber},
        {"opposite infinities", &ModelParameters::av, -1e308, {inf, 0.0}, shapeOf({0.0, 0.0}), kNotANumber},
    };
    for (const Case& c : cases) {
        ModelParameters p = kr();
        if (c.field != nullptr) p.*c.field = c.value;
        Evaluation e(p, 2, 208.0, 82.0, c.answers);
        try {
            e.at(c.shape);
            ADD_FAILURE() << c.what << ": no stop";
        } catch (const StopError& stop) {
            EXPECT_EQ(stop.stopText(), "ENERGYNAN") << c.what;
        }
        const std::vector<CalculationEvent>& events = e.trace.events;
        ASSERT_EQ(events.size(), 2u) << c.what;
        ASSERT_TRUE(std::holds_alternative<EvaluationTrace>(events[0])) << c.what << ": the trace comes first";
        const EvaluationTrace& t = std::get<EvaluationTrace>(events[0]);
        EXPECT_EQ(t.A, 208.0) << c.what;
        EXPECT_FALSE(std::isfinite(t.energy)) << c.what;
        EXPECT_EQ(std::isnan(t.energy), c.record.notANumber) << c.what;
        EXPECT_EQ(events[1], CalculationEvent(c.record)) << c.what;
    }
}

// The parts of an evaluation: S and M are the sums of the answers of the
// microscopic calls, Esh is formed from them, and energyFromParts forms the
// energy of the evaluation again from its parts, bit for bit; with one of
// the nine macroscopic parameters changed it gives, bit for bit, the energy
// an evaluation with that parameter has (the shell corrections held).
TEST(TotalEnergy, EnergyFromItsPartsIsTheEnergyOfTheEvaluation) {
    using Field = double ModelParameters::*;
    const Field macroscopic[] = {&ModelParameters::av,    &ModelParameters::as,    &ModelParameters::ac,
                                 &ModelParameters::csym,  &ModelParameters::kappa, &ModelParameters::apair,
                                 &ModelParameters::g1,    &ModelParameters::g2,    &ModelParameters::c1};
    struct Case {
        int IMIRR, ndim;
        double A, Z;
        ShapeVector shape;
        std::vector<double> answers;
        double S, M;
    };
    const Case cases[] = {
        {1, 4, 210.0, 83.0, shapeOf({0.13, 0.02, -0.04, 0.01}), {-1.0, 0.3, 0.2, -0.1}, -0.7, 0.1},
        {0, 2, 208.0, 82.0, shapeOf({0.75, 0.05}), {-3.5, 1.25}, -2.25, 0.0},  // beta2 clamped
        {1, 3, 40.0, 20.0, shapeOf({-0.2, 0.1, 0.03}), {0.4, 0.6}, 1.0, 0.0},  // N = Z: no mirror
        {1, 1, 17.0, 8.0, shapeOf({0.3}), {2.0, -0.5, 0.25, 1.5}, 1.5, 1.75},
    };
    for (const Case& c : cases) {
        ModelParameters p = kr();
        p.IMIRR = c.IMIRR;
        Evaluation e(p, c.ndim, c.A, c.Z, c.answers);
        const double E = e.at(c.shape);
        const EnergyEvaluation& parts = e.last;
        EXPECT_EQ(parts.S, c.S) << c.A;
        EXPECT_EQ(parts.M, c.M) << c.A;
        EXPECT_EQ(parts.beta2, e.micro.calls.at(0).beta2) << c.A;
        EXPECT_EQ(parts.Esh, p.c1 * c.S + std::abs((c.A - 2.0 * c.Z) / c.A) * c.M) << c.A;
        EXPECT_NEAR(parts.Esh + parts.ELD * parts.stiffness, E, 1e-9 * std::fabs(E)) << c.A;
        const EnergyEvaluation again = energyFromParts(p, c.A, c.Z, parts.beta2, parts.beta3, parts.beta4,
                                                       parts.beta6, parts.S, parts.M);
        EXPECT_EQ(again.energy, E) << c.A;
        EXPECT_EQ(again.ELD, parts.ELD) << c.A;
        EXPECT_EQ(again.Esh, parts.Esh) << c.A;

        for (std::size_t f = 0; f < std::size(macroscopic); ++f) {
            ModelParameters q = p;
            q.*macroscopic[f] *= 1.1;
            Evaluation refit(q, c.ndim, c.A, c.Z, c.answers);
            EXPECT_EQ(energyFromParts(q, c.A, c.Z, parts.beta2, parts.beta3, parts.beta4, parts.beta6, parts.S,
                                      parts.M)
                          .energy,
                      refit.at(c.shape))
                << "parameter " << f << " A " << c.A;
        }
    }
}

}  // namespace
}  // namespace emass

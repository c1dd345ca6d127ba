// Reuse of microscopic results for repeated requests: the energies, shell
// corrections and records of a chain of evaluations are those of computing
// every request afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "energy/microscopic_memo.hpp"
#include "energy/microscopic_seam.hpp"
#include "energy/total_energy.hpp"
#include "program/parameter_sets.hpp"

namespace emass {
namespace {

// The set "KR*" of the program: mirror calls for N != Z, so four requests
// per evaluation.
ModelParameters krStar() { return krStarParameterSet().params; }

// A cheap stand-in for the microscopic correction: its value depends on
// every field of the request, it notes a record for prolate shapes, and it
// fails for beta2 = 0.5 after noting a record.
struct RecordingComputation {
    std::vector<MicroscopicRequest> calls;

    static CalculationEvent beforeTheFailure(int kind) { return SpectrumNotSound{kind}; }
    static CalculationEvent prolateRecord(const MicroscopicRequest& r) {
        return ShellCorrectionNotConverged{r.kind, static_cast<int>(r.Z), static_cast<float>(r.beta2), 0.0f};
    }

    MicroscopicComputation computation() {
        return [this](const MicroscopicRequest& r, EventSink& records) {
            calls.push_back(r);
            if (r.beta2 == 0.5) {
                records.note(beforeTheFailure(r.kind));
                throw std::runtime_error("failed");
            }
            if (r.beta2 > 0.0) records.note(prolateRecord(r));
            return std::sin(r.A + 3.0 * r.Z + 5.0 * r.beta2 + 7.0 * r.beta3 + 11.0 * r.beta4 + 13.0 * r.beta6 +
                            17.0 * r.depth + 19.0 * r.radius + 23.0 * r.diffuseness + 29.0 * r.spinOrbitLambda +
                            31.0 * r.kind);
        };
    }
};

struct Chain {
    ModelParameters params = krStar();
    EventList events;  // the trace and the microscopic records, in order
    EnergyContext ctx;
    std::vector<double> energies, shellCorrections;

    Chain(int ndim, double A, double Z, MicroscopicFunction microscopic) {
        ctx.params = &params;
        ctx.NDIM = ndim;
        ctx.A = A;
        ctx.Z = Z;
        ctx.trace = &events;
        ctx.microscopic = std::move(microscopic);
    }
    void run(const std::vector<ShapeVector>& shapes) {
        for (const ShapeVector& x : shapes) {
            const EnergyEvaluation e = totalEnergy(ctx, x);
            energies.push_back(e.energy);
            shellCorrections.push_back(e.Esh);
        }
    }
};

void expectSameBits(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i])) << "evaluation " << i;
    }
}

// Every request computed afresh, records noted straight in `records`.
MicroscopicFunction plain(const MicroscopicComputation& compute, EventSink& records) {
    return [compute, &records](const MicroscopicRequest& r) { return compute(r, records); };
}

std::size_t countOf(const std::vector<CalculationEvent>& events, const CalculationEvent& e) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), e));
}

TEST(MicroscopicMemo, RepeatedShapesGiveTheEnergiesAndRecordsOfRecomputation) {
    // NDIM 4 with N != Z: four requests per evaluation. Shapes 1 and 3 map
    // onto the same coefficients (beta2 is clamped to 0.6); shape 4 differs
    // from shape 0 only in the sign of a zero, which is a different request.
    const std::vector<ShapeVector> shapes = {
        {0.0, 0.0, 0.0, 0.0}, {0.7, 0.01, 0.05, 0.0}, {-0.2, 0.0, 0.1, 0.02}, {0.9, 0.01, 0.05, 0.0},
        {-0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0},  {-0.2, 0.0, 0.1, 0.02}, {0.7, 0.01, 0.05, 0.0},
    };
    RecordingComputation fresh;
    Chain reference(4, 42.0, 20.0, nullptr);
    reference.ctx.microscopic = plain(fresh.computation(), reference.events);
    reference.run(shapes);

    RecordingComputation remembered;
    Chain reused(4, 42.0, 20.0, nullptr);
    MicroscopicMemo memo(remembered.computation(), reused.events);
    reused.ctx.microscopic = [&memo](const MicroscopicRequest& r) { return memo(r); };
    reused.run(shapes);

    expectSameBits(reused.energies, reference.energies);
    expectSameBits(reused.shellCorrections, reference.shellCorrections);
    // The records of prolate shapes are given again for every repeat, in
    // their place among the traces.
    EXPECT_EQ(reused.events.events, reference.events.events);
    MicroscopicRequest prolate{};
    prolate.kind = 1;
    prolate.Z = 22.0;  // the mirror's proton call carries N
    prolate.beta2 = 0.6000000238418579;
    EXPECT_EQ(countOf(reference.events.events, RecordingComputation::prolateRecord(prolate)), 3u)
        << "shapes 1, 3 and 7";

    EXPECT_EQ(fresh.calls.size(), 8u * 4u);
    // Distinct coefficient sets: 0, 1 (= 3), 2, 4 (-0.0).
    EXPECT_EQ(remembered.calls.size(), 4u * 4u);
    EXPECT_EQ(memo.requests(), 8 * 4);
    EXPECT_EQ(memo.computed(), 4 * 4);
}

TEST(MicroscopicMemo, AFailedComputationGivesItsRecordsAndIsNotRemembered) {
    RecordingComputation computation;
    EventList records;
    MicroscopicMemo memo(computation.computation(), records);
    const MicroscopicRequest failing{42.0, 20.0, 0.5, 0.0, 0.0, 0.0, 0.0, -50.0, 4.8, 0.78, 30.0, 1};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_THROW(memo(failing), std::runtime_error);
        EXPECT_EQ(computation.calls.size(), static_cast<std::size_t>(attempt));
    }
    EXPECT_EQ(records.events, std::vector<CalculationEvent>(2, RecordingComputation::beforeTheFailure(1)));
    EXPECT_EQ(memo.computed(), 0);
}

// Every argument of a request tells it apart: a change of any one of them,
// or of the sign of a zero, is another key.
TEST(MicroscopicMemo, EveryArgumentIsPartOfTheKey) {
    const MicroscopicRequest base{42.0, 20.0, 0.2, 0.0, 0.1, 0.0, 0.0, -50.0, 4.8, 0.78, 30.0, 0};
    const MicroscopicResults::Key baseKey = MicroscopicResults::keyOf(base);
    std::vector<MicroscopicResults::Key> keys{baseKey};
    for (double MicroscopicRequest::* m : kMicroscopicRequestReals) {
        MicroscopicRequest changed = base;
        changed.*m = changed.*m == 0.0 ? -0.0 : std::nextafter(changed.*m, 1e9);
        keys.push_back(MicroscopicResults::keyOf(changed));
    }
    MicroscopicRequest otherKind = base;
    otherKind.kind = 1;
    keys.push_back(MicroscopicResults::keyOf(otherKind));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]) << i << " " << j;
    }
    EXPECT_EQ(MicroscopicResults::keyOf(base), baseKey);
}

TEST(MicroscopicMemo, AFullMemoStartsAfreshAndStaysCorrect) {
    RecordingComputation computation;
    EventList records;
    MicroscopicMemo memo(computation.computation(), records, 2);
    RecordingComputation reference;
    const MicroscopicComputation direct = reference.computation();
    DiscardedEvents sink;
    auto request = [](double beta2) {
        return MicroscopicRequest{42.0, 20.0, beta2, 0.0, 0.0, 0.0, 0.0, -50.0, 4.8, 0.78, 30.0, 0};
    };
    // a, b fill the memo; c starts it afresh; a is then computed again.
    const double betas[] = {-0.1, -0.2, -0.1, -0.3, -0.1, -0.3};
    const std::size_t computedAfter[] = {1, 2, 2, 3, 4, 4};
    for (std::size_t i = 0; i < std::size(betas); ++i) {
        const double value = memo(request(betas[i]));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(direct(request(betas[i]), sink)));
        EXPECT_EQ(computation.calls.size(), computedAfter[i]) << "request " << i;
    }
}

// Memos of searches that run side by side share one store: a request one
// of them computed is answered in another, whose sink receives the
// records of the computation, and each memo counts its own work.
TEST(MicroscopicMemo, SharedResultsAnswerEveryMemoWithItsOwnSink) {
    RecordingComputation first, second;
    EventList records1, records2;
    auto shared = std::make_shared<MicroscopicResults>();
    MicroscopicMemo memo1(first.computation(), records1, shared);
    MicroscopicMemo memo2(second.computation(), records2, shared);
    const MicroscopicRequest prolate{42.0, 20.0, 0.2, 0.0, 0.0, 0.0, 0.0, -50.0, 4.8, 0.78, 30.0, 1};
    MicroscopicRequest oblate = prolate;
    oblate.beta2 = -0.2;

    const double a = memo1(prolate);
    const double b = memo2(prolate);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b));
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 0u);
    EXPECT_EQ(records1.events, std::vector<CalculationEvent>{RecordingComputation::prolateRecord(prolate)});
    EXPECT_EQ(records2.events, records1.events);

    memo2(oblate);
    memo1(oblate);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(memo1.requests(), 2);
    EXPECT_EQ(memo1.computed(), 1);
    EXPECT_EQ(memo2.computed(), 1);
}

TEST(MicroscopicMemo, RealCorrectionReusedIsBitIdenticalToRecomputed) {
    // 42Ca with mirror calls, a reflection-symmetric and an asymmetric shape,
    // the first one repeated.
    const std::vector<ShapeVector> shapes = {{0.1, 0.0, 0.05, 0.0}, {0.15, 0.08, 0.02, 0.01}, {0.1, 0.0, 0.05, 0.0}};
    Chain reference(4, 42.0, 20.0, nullptr);
    reference.ctx.microscopic = plain(makeMicroscopicComputation(), reference.events);
    reference.run(shapes);

    Chain reused(4, 42.0, 20.0, nullptr);
    reused.ctx.microscopic = makeMicroscopicCorrection(reused.events);
    reused.run(shapes);

    expectSameBits(reused.energies, reference.energies);
    expectSameBits(reused.shellCorrections, reference.shellCorrections);
    EXPECT_EQ(reused.events.events, reference.events.events);
    EXPECT_NE(reference.shellCorrections[0], reference.shellCorrections[1]);
}

}  // namespace
}  // namespace emass

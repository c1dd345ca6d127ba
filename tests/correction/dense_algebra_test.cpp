// The tiled factorisation, solves and inverse against LAPACK's own dpotrf
// and dpotri on sizes about the tile and strip edges, the same bits whatever
// the number of threads, and the team's handling of a failing task.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "correction/dense_algebra.hpp"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

namespace {

using emass::correction::Workers;

// A well-conditioned symmetric positive-definite matrix: a smooth kernel of
// scattered points plus a diagonal, both triangles filled.
std::vector<double> spdMatrix(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, 30.0);
    std::vector<double> x(n), y(n), a(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i) {
        x[i] = u(random);
        y[i] = u(random);
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double d = (x[i] - x[j]) * (x[i] - x[j]) / 4.0 + (y[i] - y[j]) * (y[i] - y[j]) / 9.0;
            a[static_cast<std::size_t>(j) * n + i] = 0.4 * std::exp(-0.5 * d) + (i == j ? 0.05 : 0.0);
        }
    }
    return a;
}

double lowerDifference(const std::vector<double>& a, const std::vector<double>& b, int n) {
    double worst = 0.0;
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * n + i;
            worst = std::max(worst, std::fabs(a[k] - b[k]) / (1.0 + std::fabs(b[k])));
        }
    }
    return worst;
}

struct Computed {
    std::vector<double> factor, inverse, solved;
};

Computed compute(const std::vector<double>& a, int n, Workers* workers) {
    Computed c;
    c.factor = a;
    EXPECT_EQ(emass::correction::choleskyFactor(c.factor.data(), n, workers), 0);
    std::vector<double> scratch(a.size());
    c.inverse.assign(a.size(), 0.0);
    emass::correction::inverseFromFactor(c.factor.data(), n, c.inverse.data(), scratch.data(), workers);
    // A few columns of a, so that L^-1 a = L^T below the diagonal is known.
    const int m = std::min(n, 70);
    c.solved.assign(a.begin(), a.begin() + static_cast<long>(m) * n);
    emass::correction::lowerSolve(c.factor.data(), n, c.solved.data(), m, workers);
    return c;
}

TEST(DenseAlgebra, AgreesWithLapackAndGivesTheSameBitsOnAnyNumberOfThreads) {
    Workers one(1), three(3), eight(8);
    for (const int n : {1, 5, 63, 64, 193, 450}) {
        const std::vector<double> a = spdMatrix(n, 17u + static_cast<unsigned>(n));
        std::vector<double> lapack = a, lapackInverse;
        int info = 0;
        dpotrf_("L", &n, lapack.data(), &n, &info, 1);
        ASSERT_EQ(info, 0);
        lapackInverse = lapack;
        dpotri_("L", &n, lapackInverse.data(), &n, &info, 1);
        ASSERT_EQ(info, 0);

        const Computed serial = compute(a, n, nullptr);
        EXPECT_LT(lowerDifference(serial.factor, lapack, n), 1e-12) << n;
        EXPECT_LT(lowerDifference(serial.inverse, lapackInverse, n), 1e-9) << n;
        // L^-1 A = L^T: column j of the result is row j of L.
        for (int j = 0; j < std::min(n, 70); ++j) {
            for (int i = 0; i <= j; ++i) {
                EXPECT_NEAR(serial.solved[static_cast<std::size_t>(j) * n + i], lapack[static_cast<std::size_t>(i) * n + j],
                            1e-12)
                    << n << " " << i << " " << j;
            }
        }
        for (Workers* w : {&one, &three, &eight}) {
            const Computed c = compute(a, n, w);
            EXPECT_EQ(c.factor, serial.factor) << n << " on " << w->threads() << " threads";
            EXPECT_EQ(c.inverse, serial.inverse) << n << " on " << w->threads() << " threads";
            EXPECT_EQ(c.solved, serial.solved) << n << " on " << w->threads() << " threads";
        }
    }
}

TEST(DenseAlgebra, NamesTheFirstMinorThatIsNotPositiveDefinite) {
    Workers four(4);
    const int n = 300;
    for (const int bad : {0, 191, 192, 250}) {
        std::vector<double> a = spdMatrix(n, 5u);
        a[static_cast<std::size_t>(bad) * n + bad] = -1.0;
        std::vector<double> lapack = a;
        int info = 0;
        dpotrf_("L", &n, lapack.data(), &n, &info, 1);
        EXPECT_EQ(emass::correction::choleskyFactor(a.data(), n, &four), info) << bad;
        EXPECT_EQ(info, bad + 1);
    }
}

TEST(DenseAlgebra, WorkersRunEveryTaskOnceAndPassOnAFailure) {
    Workers team(4);
    std::vector<std::atomic<int>> hits(1000);
    team.forEach(hits.size(), [&](std::size_t i) { ++hits[i]; });
    for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
    EXPECT_THROW(team.forEach(100,
                              [](std::size_t i) {
                                  if (i == 37) throw std::runtime_error("task 37");
                              }),
                 std::runtime_error);
    // The tasks of one call run at the same time on the team's threads:
    // four tasks that each wait for all four to have started.
    std::atomic<int> started{0}, met{0};
    team.forEach(4, [&](std::size_t) {
        ++started;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started.load() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (started.load() == 4) ++met;
    });
    EXPECT_EQ(met.load(), 4);
    // The team is whole after a failure.
    std::atomic<int> count{0};
    team.forEach(50, [&](std::size_t) { ++count; });
    EXPECT_EQ(count.load(), 50);
}

}  // namespace

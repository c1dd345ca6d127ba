// Symmetric eigen-solver: accuracy against the definition and against a
// double-precision reference, the special inputs, the inputs on which the
// QL steps needed mending, the failure report, and bit-identity of both
// entries with a step-by-step transcription of the algorithm.
#include "numeric/eigen_symmetric.hpp"

#include "numeric/literal_eigen_solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A symmetric matrix in column-major storage with leading dimension ld.
struct Matrix {
    int n = 0;
    int ld = 0;
    std::vector<float> a;
    Matrix(int order, int leading) : n(order), ld(leading), a(static_cast<size_t>(leading) * order, 0.0f) {}
    explicit Matrix(int order) : Matrix(order, order) {}
    float& operator()(int i, int k) { return a[static_cast<size_t>(i) + static_cast<size_t>(k) * ld]; }
    float operator()(int i, int k) const { return a[static_cast<size_t>(i) + static_cast<size_t>(k) * ld]; }
    void setSymmetric(int i, int k, float v) {
        (*this)(i, k) = v;
        (*this)(k, i) = v;
    }
};

Matrix randomSymmetric(int n, std::mt19937& rng, float scale = 1.0f) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Matrix m(n);
    for (int k = 0; k < n; ++k)
        for (int i = k; i < n; ++i) m.setSymmetric(i, k, scale * u(rng));
    return m;
}

struct Solution {
    std::vector<float> d;
    Matrix vectors;
    emass::EigenStatus status;
};

Solution solveFull(const Matrix& m) {
    Solution s{std::vector<float>(m.n), m, emass::EigenStatus::Converged};
    std::vector<float> e(m.n);
    s.status = emass::eigenSymmetric(m.n, s.vectors.a.data(), e.data(), s.d.data(), m.ld);
    return s;
}

Solution solveValues(const Matrix& m) {
    Solution s{std::vector<float>(m.n), m, emass::EigenStatus::Converged};
    std::vector<float> e(m.n);
    s.status = emass::eigenvaluesSymmetric(m.n, s.vectors.a.data(), e.data(), s.d.data(), m.ld);
    return s;
}

// Frobenius norm of the symmetric matrix given by the lower triangle.
double frobenius(const Matrix& m) {
    double sum = 0.0;
    for (int k = 0; k < m.n; ++k) {
        for (int i = 0; i < m.n; ++i) {
            const double x = m(std::max(i, k), std::min(i, k));
            sum += x * x;
        }
    }
    return std::sqrt(sum);
}

bool bitEqual(const std::vector<float>& x, const std::vector<float>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

// Largest ||A v_j - d_j v_j|| / ||A||_F and largest |v_j . v_k - delta_jk|.
struct Accuracy {
    double residual = 0.0;
    double orthogonality = 0.0;
};

Accuracy accuracy(const Matrix& m, const Solution& s) {
    const int n = m.n;
    const double norm = frobenius(m);
    Accuracy worst;
    for (int j = 0; j < n; ++j) {
        double residual = 0.0;
        for (int i = 0; i < n; ++i) {
            double av = 0.0;
            for (int k = 0; k < n; ++k) av += static_cast<double>(m(std::max(i, k), std::min(i, k))) * s.vectors(k, j);
            const double r = av - static_cast<double>(s.d[j]) * s.vectors(i, j);
            residual += r * r;
        }
        worst.residual = std::max(worst.residual, std::sqrt(residual) / norm);
        for (int k = 0; k <= j; ++k) {
            double dot = 0.0;
            for (int i = 0; i < n; ++i) dot += static_cast<double>(s.vectors(i, j)) * s.vectors(i, k);
            worst.orthogonality = std::max(worst.orthogonality, std::fabs(dot - (j == k ? 1.0 : 0.0)));
        }
    }
    return worst;
}

bool ascending(const std::vector<float>& d) { return std::is_sorted(d.begin(), d.end()); }

TEST(EigenSymmetric, RandomMatricesGiveAccurateOrthonormalEigenpairsInAscendingOrder) {
    std::mt19937 rng(20240601);
    for (int n : {2, 3, 5, 10, 37, 110, 300}) {
        const Matrix m = randomSymmetric(n, rng);
        const Solution s = solveFull(m);
        ASSERT_TRUE(s.status == emass::EigenStatus::Converged) << "n = " << n;
        EXPECT_TRUE(ascending(s.d)) << "n = " << n;
        const Accuracy a = accuracy(m, s);
        EXPECT_LT(a.residual, 2.0 * n * FLT_EPSILON) << "n = " << n;
        EXPECT_LT(a.orthogonality, 2.0 * n * FLT_EPSILON) << "n = " << n;
    }
}

#ifdef EMASS_HAVE_LAPACK
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info, size_t jobzLength,
                       size_t uploLength);

std::vector<double> lapackEigenvalues(const Matrix& m) {
    const int n = m.n;
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i) a[i + static_cast<size_t>(k) * n] = m(i, k);
    std::vector<double> w(n);
    int lwork = -1;
    int info = 0;
    double query = 0.0;
    dsyev_("N", "L", &n, a.data(), &n, w.data(), &query, &lwork, &info, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(lwork);
    dsyev_("N", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    return w;
}

TEST(EigenSymmetric, EigenvaluesAgreeWithDoublePrecisionReference) {
    std::mt19937 rng(7);
    for (int n : {1, 4, 17, 64, 110, 300}) {
        for (float scale : {1.0f, 250.0f}) {
            const Matrix m = randomSymmetric(n, rng, scale);
            const Solution s = solveFull(m);
            const std::vector<double> reference = lapackEigenvalues(m);
            const double bound = (n / 4.0 + 4.0) * FLT_EPSILON * frobenius(m);
            for (int j = 0; j < n; ++j) {
                EXPECT_NEAR(s.d[j], reference[j], bound) << "n = " << n << ", j = " << j;
            }
        }
    }
}
#endif

TEST(EigenSymmetric, OrderOneReturnsTheElementAndAUnitVector) {
    Matrix m(1);
    m(0, 0) = -3.25f;
    const Solution s = solveFull(m);
    EXPECT_EQ(s.d[0], -3.25f);
    EXPECT_EQ(s.vectors(0, 0), 1.0f);
}

TEST(EigenSymmetric, DiagonalMatrixGivesSortedDiagonalAndPermutedUnitVectors) {
    // Equal values: a later entry is taken as the smallest only when strictly
    // smaller, so the two entries 1 (rows 2 and 5) keep their order.
    const std::vector<float> diagonal = {4.0f, 1.0f, -2.0f, 7.0f, 1.0f};
    const std::vector<int> expectedRow = {2, 1, 4, 0, 3};
    Matrix m(5);
    for (int i = 0; i < 5; ++i) m(i, i) = diagonal[i];
    const Solution s = solveFull(m);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(s.d[j], diagonal[expectedRow[j]]) << "j = " << j;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(s.vectors(i, j), i == expectedRow[j] ? 1.0f : 0.0f) << "i = " << i << ", j = " << j;
    }
}

TEST(EigenSymmetric, EntriesAboveTheDiagonalAreNotRead) {
    std::mt19937 rng(11);
    Matrix m = randomSymmetric(23, rng);
    Matrix other = m;
    for (int k = 1; k < 23; ++k)
        for (int i = 0; i < k; ++i) other(i, k) = 1000.0f + static_cast<float>(i * k);
    const Solution s = solveFull(m);
    const Solution t = solveFull(other);
    EXPECT_TRUE(bitEqual(s.d, t.d));
    EXPECT_TRUE(bitEqual(s.vectors.a, t.vectors.a));
}

TEST(EigenSymmetric, LeadingDimensionLargerThanOrderGivesTheSameResult) {
    std::mt19937 rng(13);
    const Matrix m = randomSymmetric(19, rng);
    Matrix padded(19, 25);
    std::fill(padded.a.begin(), padded.a.end(), 77.0f);
    for (int k = 0; k < 19; ++k)
        for (int i = 0; i < 19; ++i) padded(i, k) = m(i, k);
    const Solution s = solveFull(m);
    const Solution t = solveFull(padded);
    EXPECT_TRUE(bitEqual(s.d, t.d));
    for (int k = 0; k < 19; ++k) {
        for (int i = 0; i < 19; ++i) EXPECT_EQ(s.vectors(i, k), t.vectors(i, k));
        for (int i = 19; i < 25; ++i) EXPECT_EQ(t.vectors(i, k), 77.0f) << "padding written";
    }
}

TEST(EigenSymmetric, VanishingLeadingOffDiagonalElementLeavesThatEigenvalueExact) {
    // Tridiagonal, e(1) = 0: the first diagonal element is final at once.
    Matrix m(3);
    m(0, 0) = 0.3f;
    m(1, 1) = 1.0f;
    m(2, 2) = 1.0f;
    m.setSymmetric(2, 1, 2.0f);
    const Solution s = solveFull(m);
    EXPECT_NEAR(s.d[0], -1.0f, 1e-6f);
    EXPECT_EQ(s.d[1], 0.3f);
    EXPECT_NEAR(s.d[2], 3.0f, 1e-6f);
}

TEST(EigenSymmetric, DecoupledBlocksAreSolvedWithoutNaN) {
    // A coupled pair followed by a decoupled state: after the reduction the
    // off-diagonal element between them is exactly zero. A sweep through it
    // would divide 0 by 0.
    Matrix small(3);
    small(0, 0) = 1.0f;
    small(1, 1) = 1.0f;
    small.setSymmetric(1, 0, 1.0f);
    small(2, 2) = 5.0f;
    {
        Matrix literal = small;
        std::vector<float> d(3);
        std::vector<float> e(3);
        emass::testing::literalEigenSymmetric(3, literal.a.data(), e.data(), d.data(), 3, true);
        EXPECT_TRUE(std::isnan(d[0])) << "the single-element test alone no longer divides 0 by 0";
    }
    for (const Solution& s : {solveFull(small), solveValues(small)}) {
        EXPECT_TRUE(s.status == emass::EigenStatus::Converged);
        EXPECT_NEAR(s.d[0], 0.0f, 1e-6f);
        EXPECT_NEAR(s.d[1], 2.0f, 1e-6f);
        EXPECT_NEAR(s.d[2], 5.0f, 1e-6f);
    }

    // Two random blocks without coupling: the spectrum is the union of theirs.
    std::mt19937 rng(17);
    const Matrix upper = randomSymmetric(9, rng);
    const Matrix lower = randomSymmetric(14, rng);
    Matrix joint(23);
    for (int k = 0; k < 9; ++k)
        for (int i = 0; i < 9; ++i) joint(i, k) = upper(i, k);
    for (int k = 0; k < 14; ++k)
        for (int i = 0; i < 14; ++i) joint(9 + i, 9 + k) = lower(i, k);
    const Solution s = solveFull(joint);
    EXPECT_TRUE(s.status == emass::EigenStatus::Converged);
    std::vector<float> expected = solveFull(upper).d;
    const std::vector<float> lowerValues = solveFull(lower).d;
    expected.insert(expected.end(), lowerValues.begin(), lowerValues.end());
    std::sort(expected.begin(), expected.end());
    for (int j = 0; j < 23; ++j) {
        ASSERT_TRUE(std::isfinite(s.d[j])) << "j = " << j;
        EXPECT_NEAR(s.d[j], expected[j], 1e-5f) << "j = " << j;
    }
}

// A sparse matrix: a random diagonal with n random couplings, from a
// portable generator.
Matrix sparseMatrix(unsigned seed, int n, int couplings) {
    std::mt19937 rng(seed);
    const auto uniform = [&rng] { return static_cast<float>(rng() >> 8) * 0x1p-23f - 1.0f; };
    Matrix m(n);
    for (int i = 0; i < n; ++i) m(i, i) = uniform();
    for (int c = 0; c < couplings; ++c) {
        const int i = static_cast<int>(rng() % n);
        const int k = static_cast<int>(rng() % n);
        const float v = uniform();
        if (i != k) m(std::max(i, k), std::min(i, k)) = v;
    }
    return m;
}

TEST(EigenSymmetric, SparseMatricesOnWhichTheSingleElementTestStallsConverge) {
    // Testing e(l) alone, the sweeps drive an element further down into
    // underflow, the rotations above it become the identity and e(l) never
    // shrinks. The standard deflation after 30 sweeps recovers.
    struct Case {
        unsigned seed;
        int n;
        int couplings;
    };
    for (const Case& c : {Case{5805, 32, 32}, Case{19862, 32, 8}, Case{3839, 40, 10}}) {
        const Matrix m = sparseMatrix(c.seed, c.n, c.couplings);
        {
            Matrix literal = m;
            std::vector<float> d(c.n);
            std::vector<float> e(c.n);
            EXPECT_FALSE(emass::testing::literalEigenSymmetric(c.n, literal.a.data(), e.data(), d.data(), c.n, true))
                << "seed " << c.seed << " no longer stalls the single-element test";
        }
        const Solution s = solveFull(m);
        EXPECT_TRUE(s.status == emass::EigenStatus::Converged) << "seed " << c.seed;
        EXPECT_TRUE(ascending(s.d)) << "seed " << c.seed;
        const Accuracy a = accuracy(m, s);
        EXPECT_LT(a.residual, 2.0 * c.n * FLT_EPSILON) << "seed " << c.seed;
        EXPECT_LT(a.orthogonality, 2.0 * c.n * FLT_EPSILON) << "seed " << c.seed;
        EXPECT_TRUE(bitEqual(solveValues(m).d, s.d)) << "seed " << c.seed;
    }
}

TEST(EigenSymmetric, NonConvergenceIsReportedAndBothEntriesStopAlike) {
    // A NaN never passes the deflation test, so every sweep fails.
    Matrix m(2);
    m(0, 0) = std::numeric_limits<float>::quiet_NaN();
    m.setSymmetric(1, 0, 1.0f);
    const Solution full = solveFull(m);
    const Solution values = solveValues(m);
    EXPECT_EQ(full.status, emass::EigenStatus::NotConverged);
    EXPECT_EQ(values.status, full.status);
    EXPECT_TRUE(bitEqual(values.d, full.d));
}

// Families of inputs for the bit-identity of the two entries: dense random,
// small integers (many equal values and exact cancellations), exactly
// decoupled blocks, a diagonal with a few couplings, and a wide range of
// magnitudes.
Matrix familyMember(int family, int n, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> small(-2, 2);
    Matrix m(n);
    switch (family) {
        case 0:
            return randomSymmetric(n, rng);
        case 1:
            for (int k = 0; k < n; ++k)
                for (int i = k; i < n; ++i) m.setSymmetric(i, k, static_cast<float>(small(rng)));
            return m;
        case 2: {
            const int split = n / 3;
            for (int k = 0; k < n; ++k)
                for (int i = k; i < n; ++i)
                    if ((i < split) == (k < split)) m.setSymmetric(i, k, u(rng));
            return m;
        }
        case 3:
            for (int i = 0; i < n; ++i) m(i, i) = u(rng);
            for (int c = 0; c < n / 4; ++c) {
                const int i = static_cast<int>(rng() % n);
                const int k = static_cast<int>(rng() % n);
                if (i != k) m.setSymmetric(std::max(i, k), std::min(i, k), u(rng));
            }
            return m;
        default:
            for (int k = 0; k < n; ++k)
                for (int i = k; i < n; ++i) m.setSymmetric(i, k, u(rng) * std::pow(10.0f, 4.0f * u(rng)));
            return m;
    }
}

TEST(EigenvaluesSymmetric, BothEntriesMatchTheStepByStepSolverBitForBit) {
    // The full solver against a plain transcription of the steps (eigenvalues
    // and eigenvectors), and the eigenvalues-only entry against both.
    std::vector<int> sizes;
    for (int n = 1; n <= 40; ++n) sizes.push_back(n);
    for (int n : {47, 64, 83, 110, 150, 211, 256, 300}) sizes.push_back(n);
    std::mt19937 rng(99);
    for (int n : sizes) {
        // Every family up to the largest block of the system, dense and
        // wide-range ones beyond.
        const std::vector<int> families =
            n <= 110 ? std::vector<int>{0, 1, 2, 3, 4} : std::vector<int>{0, 4};
        for (int family : families) {
            const Matrix m = familyMember(family, n, rng);
            Matrix literal = m;
            std::vector<float> literalD(n);
            std::vector<float> literalE(n);
            ASSERT_TRUE(emass::testing::literalEigenSymmetric(n, literal.a.data(), literalE.data(),
                                                              literalD.data(), n)) << "n = " << n << ", family = " << family;
            const Solution full = solveFull(m);
            const Solution values = solveValues(m);
            ASSERT_TRUE(bitEqual(full.d, literalD)) << "n = " << n << ", family = " << family;
            ASSERT_TRUE(bitEqual(full.vectors.a, literal.a)) << "n = " << n << ", family = " << family;
            ASSERT_TRUE(bitEqual(values.d, literalD)) << "n = " << n << ", family = " << family;
            ASSERT_TRUE(full.status == emass::EigenStatus::Converged);
            ASSERT_TRUE(values.status == emass::EigenStatus::Converged);
        }
    }
}

}  // namespace

namespace {

// Many matrices solved at once, their QL stages side by side in lanes, give
// each the values and status of the step-by-step solver (of the full solver
// where that one gives up): dense and special families of many sizes, the
// sparse inputs that need the standard deflation, signed zeros and equal
// values whose order the sort must keep, empty systems, and a system that
// does not converge, among the others.
TEST(TridiagonalEigenvalues, ManySystemsAtOnceMatchEachAloneBitForBit) {
    std::mt19937 rng(2026);
    std::vector<Matrix> inputs;
    for (int n = 1; n <= 40; n += 3) {
        for (int family = 0; family <= 4; ++family) inputs.push_back(familyMember(family, n, rng));
    }
    for (int n : {64, 110}) inputs.push_back(familyMember(0, n, rng));
    inputs.push_back(sparseMatrix(5805, 32, 32));
    inputs.push_back(sparseMatrix(3839, 40, 10));
    Matrix zeros(5);
    for (int i = 0; i < 5; ++i) zeros(i, i) = std::vector<float>{1.0f, -0.0f, 0.0f, -1.0f, -0.0f}[i];
    inputs.push_back(zeros);
    Matrix nan(2);
    nan(0, 0) = std::numeric_limits<float>::quiet_NaN();
    nan.setSymmetric(1, 0, 1.0f);
    inputs.insert(inputs.begin() + 7, nan);
    inputs.insert(inputs.begin() + 3, Matrix(0));
    std::shuffle(inputs.begin(), inputs.end(), rng);

    std::vector<std::vector<float>> d(inputs.size()), e(inputs.size());
    std::vector<emass::TridiagonalSystem> systems;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        Matrix work = inputs[k];
        const int n = work.n;
        d[k].resize(static_cast<std::size_t>(n) + 1);
        e[k].resize(static_cast<std::size_t>(n) + 1);
        emass::tridiagonalise(n, work.a.data(), e[k].data(), d[k].data(), std::max(n, 1));
        systems.push_back({n, d[k].data(), e[k].data()});
    }
    emass::tridiagonalEigenvalues(systems.data(), static_cast<int>(systems.size()));

    int notConverged = 0;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const Matrix& m = inputs[k];
        if (m.n == 0) {
            EXPECT_EQ(systems[k].status, emass::EigenStatus::Converged);
            continue;
        }
        const std::vector<float> got(d[k].begin(), d[k].begin() + m.n);
        Matrix literal = m;
        std::vector<float> literalD(m.n), literalE(m.n);
        if (emass::testing::literalEigenSymmetric(m.n, literal.a.data(), literalE.data(), literalD.data(),
                                                  std::max(m.n, 1))) {
            EXPECT_EQ(systems[k].status, emass::EigenStatus::Converged) << "system " << k << ", n = " << m.n;
            EXPECT_TRUE(bitEqual(got, literalD)) << "system " << k << ", n = " << m.n;
        } else {
            const Solution full = solveFull(m);
            EXPECT_EQ(systems[k].status, full.status) << "system " << k;
            EXPECT_TRUE(bitEqual(got, full.d)) << "system " << k;
            notConverged += full.status == emass::EigenStatus::NotConverged ? 1 : 0;
        }
    }
    EXPECT_EQ(notConverged, 1);
    // The signed zeros keep the selection sort's order.
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (inputs[k].n == 5 && inputs[k](1, 1) == 0.0f && std::signbit(inputs[k](1, 1))) {
            EXPECT_TRUE(std::signbit(d[k][1]) && !std::signbit(d[k][2]) && std::signbit(d[k][3]));
        }
    }
}

}  // namespace

// Gauss–Hermite and Gauss–Laguerre rules: nodes and weights against
// published values and against an independent extended-precision
// calculation, exact integration of polynomials, the weight sums and the
// layout of the arrays.
#include "numeric/quadrature.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr double kTolerance = 1.0e-10;  // the caller's 1.0E-10 in float, widened
// The literal is rounded to float before it is widened, so this value differs slightly from the
// double kTolerance. The rule builders below get kEps, while the single-root tests pass
// kTolerance.
const double kEps = static_cast<double>(1.0e-10f);
// Integral of exp(-x^2) over the whole line, and so the sum of the weights of a Hermite rule of
// any size.
const double kSqrtPi = std::sqrt(std::acos(-1.0));

struct Rule {
    std::vector<float> x;
    std::vector<float> w;
};

// The arrays are sized here because gaussHermite writes through bare pointers. The parentheses in
// std::vector<float>(n) matter: braces would build a single element of value n.
Rule hermite(int n) {
    Rule r{std::vector<float>(n), std::vector<float>(n)};
    emass::gaussHermite(n, r.x.data(), r.w.data(), kEps, emass::makeFactorialTable());
    return r;
}

// Recurrence coefficients of the monic generalised Laguerre polynomials.
struct LaguerreCoefficients {
    std::vector<float> B;
    std::vector<float> C;
};

// Fills p_j = (x - B_j) p_(j-1) - C_j p_(j-2), with index j stored at j - 1. For alpha = 0 and n =
// 2, B = {1, 3} and C = {0, 1}, so p_2 = (x - 3)(x - 1) - 1 = x^2 - 4x + 2. C_1 is 0 for every
// alpha, so the first step needs no p_(-1).
LaguerreCoefficients laguerreCoefficients(int n, int alpha) {
    LaguerreCoefficients c{std::vector<float>(n), std::vector<float>(n)};
    for (int j = 1; j <= n; ++j) {
        c.B[j - 1] = static_cast<float>(2 * j - 1 + alpha);
        c.C[j - 1] = static_cast<float>((j - 1) * (j - 1 + alpha));
    }
    return c;
}

// The coefficients must be built with the same alpha and at least n entries, and c must outlive
// the call because only its data pointers are passed.
Rule laguerre(int n, int alpha = 0) {
    const LaguerreCoefficients c = laguerreCoefficients(n, alpha);
    Rule r{std::vector<float>(n), std::vector<float>(n)};
    emass::gaussLaguerre(n, r.x.data(), r.w.data(), alpha, c.B.data(), c.C.data(),
                         emass::makeFactorialTable(), kEps);
    return r;
}

// Counted from zero, f[k] is k!; the name of the test counts entries from one. 20! still fits a
// double exactly, but 41! does not, so the last entry is compared with tgamma(42) to within a few
// units in the last place.
TEST(FactorialTable, EntryKHoldsFactorialOfKMinusOne) {
    const emass::FactorialTable f = emass::makeFactorialTable();
    EXPECT_EQ(f[0], 1.0);
    EXPECT_EQ(f[1], 1.0);
    EXPECT_EQ(f[5], 120.0);
    EXPECT_EQ(f[20], 2432902008176640000.0);
    EXPECT_DOUBLE_EQ(f[41], std::tgamma(42.0));
}

TEST(Recurrences, MonicPolynomialsHaveTheirClosedForms) {
    for (double x : {-1.3, 0.0, 0.4, 2.5}) {
        // Monic Hermite p_3 = x^3 - 1.5 x, p_2 = x^2 - 0.5.
        const emass::PolynomialValues h = emass::hermiteRecurrence(3, x);
        EXPECT_NEAR(h.p, x * x * x - 1.5 * x, 1e-14);
        EXPECT_NEAR(h.derivative, 3 * x * x - 1.5, 1e-14);
        EXPECT_NEAR(h.previous, x * x - 0.5, 1e-14);
        // Monic Laguerre (alpha = 0) p_2 = x^2 - 4x + 2, p_1 = x - 1.
        const LaguerreCoefficients c = laguerreCoefficients(2, 0);
        const emass::PolynomialValues l = emass::laguerreRecurrence(2, x, 0.0, c.B.data(), c.C.data());
        EXPECT_NEAR(l.p, x * x - 4 * x + 2, 1e-14);
        EXPECT_NEAR(l.derivative, 2 * x - 4, 1e-14);
        EXPECT_NEAR(l.previous, x - 1, 1e-14);
    }
    // At degree 1 the values are x, slope 1 and p_0 = 1, and they are required exactly, without a
    // tolerance.
    const emass::PolynomialValues h1 = emass::hermiteRecurrence(1, 0.7);
    EXPECT_EQ(h1.p, 0.7);
    EXPECT_EQ(h1.derivative, 1.0);
    EXPECT_EQ(h1.previous, 1.0);
}

TEST(Recurrences, RootRefinementReportsTheLastEvaluationAndStopsAtTheThreshold) {
    // Monic Hermite p_2 = x^2 - 1/2 from 1 with a loose threshold: one
    // correction to 0.75, reporting p_2' and p_1 at the start.
    const emass::RefinedRoot once = emass::hermiteRoot(1.0, 2, 1.0);
    // p_2(1) = 0.5 and p_2'(1) = 2 give a step of 0.25, which is under the threshold of 1 and ends
    // the search. At 0.75 the derivative would be 1.5 and p_1 would be 0.75, so the next two
    // checks pin the values to the point before the step.
    EXPECT_EQ(once.x, 0.75);
    EXPECT_EQ(once.derivative, 2.0);
    EXPECT_EQ(once.previous, 1.0);
    const emass::RefinedRoot converged = emass::hermiteRoot(1.0, 2, kTolerance);
    // Newton's error is roughly squared by each step, so a last step below 1e-10 leaves only
    // rounding error, and the bound can be far tighter than the threshold.
    EXPECT_NEAR(converged.x, std::sqrt(0.5), 1e-15);
    // Laguerre p_1 = x - 1 from 3: one exact correction, then a zero one.
    const LaguerreCoefficients c = laguerreCoefficients(1, 0);
    const emass::RefinedRoot linear = emass::laguerreRoot(3.0, 1, 0.0, c.B.data(), c.C.data(), kTolerance);
    EXPECT_EQ(linear.x, 1.0);
    // Ten corrections at most: Newton on p_2 from 1e6 halves the distance
    // each time and is still far from the root after ten.
    const emass::RefinedRoot capped = emass::hermiteRoot(1.0e6, 2, kTolerance);
    // Far from the root a step maps x to about x/2, so ten of them leave about 976.6. Nine would
    // leave about 1953 and eleven about 488, so a margin of 1 still tells the number of steps.
    EXPECT_NEAR(capped.x, 1.0e6 / 1024.0, 1.0);
}

TEST(GaussHermite, SmallRulesMatchPublishedValues) {
    struct Case {
        int n;
        std::vector<double> x;  // descending
        std::vector<double> w;
    };
    const std::vector<Case> cases = {
        {1, {0.0}, {1.7724538509055160}},
        {2, {0.7071067811865476, -0.7071067811865476}, {0.8862269254527580, 0.8862269254527580}},
        {3, {1.2247448713915890, 0.0, -1.2247448713915890},
         {0.2954089751509193, 1.1816359006036774, 0.2954089751509193}},
        {4, {1.6506801238857846, 0.5246476232752903, -0.5246476232752903, -1.6506801238857846},
         {0.0813128354472452, 0.8049140900055128, 0.8049140900055128, 0.0813128354472452}},
        {5, {2.0201828704560856, 0.9585724646138185, 0.0, -0.9585724646138185, -2.0201828704560856},
         {0.0199532420590459, 0.3936193231522412, 0.9453087204829419, 0.3936193231522412,
          0.0199532420590459}},
    };
    for (const Case& c : cases) {
        const Rule r = hermite(c.n);
        for (int i = 0; i < c.n; ++i) {
            // The tolerance is absolute for nodes below 1 in size, since a relative one would be
            // zero at the middle node of an odd rule. The weights are all positive and can be
            // compared relatively.
            EXPECT_NEAR(r.x[i], c.x[i], 1e-6 * std::max(1.0, std::fabs(c.x[i]))) << "n = " << c.n << ", i = " << i;
            EXPECT_NEAR(r.w[i], c.w[i], 2e-7 * c.w[i]) << "n = " << c.n << ", i = " << i;
        }
    }
}

TEST(GaussLaguerre, SmallRulesMatchPublishedValues) {
    struct Case {
        int n;
        std::vector<double> x;  // ascending
        std::vector<double> w;
    };
    const std::vector<Case> cases = {
        {1, {1.0}, {1.0}},
        {2, {0.5857864376269050, 3.4142135623730950}, {0.8535533905932738, 0.1464466094067262}},
        {3, {0.4157745567834791, 2.2942803602790417, 6.2899450829374792},
         {0.7110930099291730, 0.2785177335692408, 0.0103892565015861}},
    };
    for (const Case& c : cases) {
        const Rule r = laguerre(c.n);
        for (int i = 0; i < c.n; ++i) {
            // Laguerre nodes are strictly positive, so a purely relative tolerance works here,
            // unlike for the Hermite nodes.
            EXPECT_NEAR(r.x[i], c.x[i], 2e-7 * c.x[i]) << "n = " << c.n << ", i = " << i;
            EXPECT_NEAR(r.w[i], c.w[i], 2e-7 * c.w[i]) << "n = " << c.n << ", i = " << i;
        }
    }
    const Rule one = laguerre(1);
    EXPECT_EQ(one.x[0], 1.0f);
    EXPECT_EQ(one.w[0], 1.0f);
}

// Independent reference in long double: the roots of the orthonormal
// polynomial p_n are bracketed on a fine grid and bisected; the weights
// are 1 / sum_{k<n} p_k(x)^2 (Christoffel numbers).
template <typename Orthonormal>
void referenceRule(int n, long double from, long double to, long double step, Orthonormal values,
                   std::vector<long double>& roots, std::vector<long double>& weights) {
    // Callers reuse the same vectors for each n, so results of the previous rule must go first.
    roots.clear();
    weights.clear();
    // Holds p_0 to p_n. The evaluators take the degree from this length, so it must be exactly n +
    // 1.
    std::vector<long double> p(n + 1);
    auto pn = [&](long double x) {
        values(x, p);
        return p[n];
    };
    long double left = from;
    long double fLeft = pn(left);
    // The step must be smaller than the closest spacing of the roots: two roots inside one cell
    // leave the sign unchanged and both are lost. Callers check the number of roots for this
    // reason.
    for (long double right = from + step; right <= to; right += step) {
        const long double fRight = pn(right);
        // Zero counts as non-negative on both sides, so a root that falls exactly on a grid point
        // is found in one of its two cells and not in both.
        if ((fLeft < 0) != (fRight < 0)) {
            long double a = left;
            long double b = right;
            long double fa = fLeft;
            for (int it = 0; it < 200 && b - a > 0; ++it) {
                const long double mid = 0.5L * (a + b);
                // The midpoint equals an end once a and b are neighbouring long doubles; no
                // further halving is possible, and this normally stops the loop well before 200
                // passes.
                if (mid == a || mid == b) break;
                const long double fm = pn(mid);
                // Keeps the sign change between a and b: the end whose sign matches the midpoint
                // is the one that moves.
                if ((fm < 0) == (fa < 0)) {
                    a = mid;
                    fa = fm;
                } else {
                    b = mid;
                }
            }
            const long double root = 0.5L * (a + b);
            // p still holds the values of the last point probed, so it must be evaluated again at
            // the root before the squares are summed. For n = 1 in the Hermite case the sum is
            // 1/sqrt(pi), which gives the weight sqrt(pi).
            values(root, p);
            long double sum = 0;
            for (int k = 0; k < n; ++k) sum += p[k] * p[k];
            roots.push_back(root);
            weights.push_back(1.0L / sum);
        }
        left = right;
        fLeft = fRight;
    }
}

void orthonormalHermite(long double x, std::vector<long double>& p) {
    const int n = static_cast<int>(p.size()) - 1;
    // pi^(-1/4), which makes the integral of p_0^2 exp(-x^2) equal to 1. The Christoffel weights
    // are right only with this normalisation.
    p[0] = 1.0L / std::sqrt(std::sqrt(std::acos(-1.0L)));
    if (n >= 1) p[1] = std::sqrt(2.0L) * x * p[0];
    for (int k = 1; k < n; ++k)
        p[k + 1] = std::sqrt(2.0L / (k + 1)) * x * p[k] - std::sqrt(static_cast<long double>(k) / (k + 1)) * p[k - 1];
}

// For alpha = 0 the usual Laguerre polynomials are already orthonormal under exp(-x), so no square
// roots appear. The sign of p_1 = 1 - x is opposite to the monic form, which changes neither the
// roots nor the squares. The next step gives p_2 = ((3 - x)(1 - x) - 1)/2 = (x^2 - 4x + 2)/2.
void orthonormalLaguerre(long double x, std::vector<long double>& p) {
    const int n = static_cast<int>(p.size()) - 1;
    p[0] = 1.0L;
    if (n >= 1) p[1] = 1.0L - x;
    for (int k = 1; k < n; ++k) p[k + 1] = ((2 * k + 1 - x) * p[k] - k * p[k - 1]) / (k + 1);
}

// Distance in units in the last place of float.
double ulps(float value, long double reference) {
    const float r = static_cast<float>(reference);
    // The gap to the next float away from zero. The error is measured from the unrounded
    // reference, so a correctly rounded result scores at most about 0.5. Near a zero reference the
    // gap becomes tiny and the score meaningless, so such nodes need a separate check.
    const double ulp = std::nextafter(std::fabs(r), FLT_MAX) - std::fabs(r);
    return std::fabs(static_cast<double>(value) - static_cast<double>(reference)) / ulp;
}

TEST(GaussHermite, EveryRuleOfTheMeshAgreesWithAnExtendedPrecisionReference) {
    std::vector<long double> roots;
    std::vector<long double> weights;
    for (int n = 2; n <= 36; ++n) {
        // Hermite roots lie within sqrt(2n + 1) of zero, about 8.5 for n = 36, so the interval
        // holds them all.
        referenceRule(n, -12.0L, 12.0L, 1.0e-3L, orthonormalHermite, roots, weights);
        // Must be an ASSERT: the loop below indexes roots and weights up to n - 1 and would run
        // past their ends if a root had been missed.
        ASSERT_EQ(static_cast<int>(roots.size()), n);
        const Rule r = hermite(n);
        for (int i = 0; i < n; ++i) {
            // The reference is ascending, the rule descending.
            const long double x = roots[n - 1 - i];
            const long double w = weights[n - 1 - i];
            if (std::fabs(x) > 1e-12L) {
                EXPECT_LE(ulps(r.x[i], x), 1.0) << "n = " << n << ", i = " << i;
            } else {
                EXPECT_LT(std::fabs(r.x[i]), 1e-12f) << "n = " << n << ", i = " << i;
            }
            EXPECT_LE(ulps(r.w[i], w), 2.0) << "n = " << n << ", i = " << i;
        }
    }
}

TEST(GaussLaguerre, EveryRuleOfTheMeshAgreesWithAnExtendedPrecisionReference) {
    std::vector<long double> roots;
    std::vector<long double> weights;
    for (int n = 2; n <= 19; ++n) {
        // Covers alpha = 0 only, the default of laguerre(). The largest root stays below about 4n
        // + 2, or 78 for n = 19, and the smallest is well above the starting point. Both lists
        // ascend, so the indices match without reversal.
        referenceRule(n, 1.0e-4L, 80.0L, 5.0e-4L, orthonormalLaguerre, roots, weights);
        ASSERT_EQ(static_cast<int>(roots.size()), n);
        const Rule r = laguerre(n);
        for (int i = 0; i < n; ++i) {
            EXPECT_LE(ulps(r.x[i], roots[i]), 1.0) << "n = " << n << ", i = " << i;
            EXPECT_LE(ulps(r.w[i], weights[i]), 2.0) << "n = " << n << ", i = " << i;
        }
    }
}

TEST(GaussHermite, LayoutIsDescendingAntisymmetricWithSymmetricWeights) {
    for (int n : {1, 2, 7, 20, 35, 36}) {
        const Rule r = hermite(n);
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                EXPECT_GT(r.x[i - 1], r.x[i]) << "n = " << n << ", i = " << i;
            }
            EXPECT_EQ(r.w[n - 1 - i], r.w[i]) << "n = " << n << ", i = " << i;
            // Here the mirrored index is i itself, and a node left at a tiny nonzero value would
            // not equal its own negation. Its size is checked after the loop instead.
            if (2 * i + 1 == n) continue;  // the middle node of an odd rule
            EXPECT_EQ(r.x[n - 1 - i], -r.x[i]) << "n = " << n << ", i = " << i;
        }
        if (n % 2 == 1) {
            // The middle node is written twice and ends as the negated root.
            EXPECT_LT(std::fabs(r.x[n / 2]), 1e-12f) << "n = " << n;
        }
    }
    const Rule one = hermite(1);
    EXPECT_EQ(std::fabs(one.x[0]), 0.0f);
    EXPECT_FLOAT_EQ(one.w[0], static_cast<float>(kSqrtPi));
}

TEST(GaussHermite, IntegratesPolynomialsUpToDegreeTwoNMinusOne) {
    for (int n : {1, 2, 5, 12, 19, 36}) {
        const Rule r = hermite(n);
        double sumOfWeights = 0.0;
        for (float w : r.w) sumOfWeights += w;
        EXPECT_NEAR(sumOfWeights, kSqrtPi, 4 * n * FLT_EPSILON * kSqrtPi) << "n = " << n;
        for (int degree = 0; degree <= 2 * n - 1; ++degree) {
            double sum = 0.0;
            // Sum of the absolute terms, used to scale the tolerance. For odd degrees the terms
            // cancel and the exact integral is 0, so a tolerance relative to the integral would
            // allow no rounding at all.
            double scale = 0.0;
            for (int i = 0; i < n; ++i) {
                // pow(0, 0) is 1, so a middle node at zero still contributes its weight at degree
                // 0.
                const double term = r.w[i] * std::pow(static_cast<double>(r.x[i]), degree);
                sum += term;
                scale += std::fabs(term);
            }
            // Integral of x^k exp(-x^2): Gamma((k+1)/2) for even k, 0 for odd k.
            const double exact = degree % 2 == 0 ? std::tgamma((degree + 1) / 2.0) : 0.0;
            // The factor grows with the degree because a relative error in x is multiplied by
            // about k in x^k. The limit 2n - 1 is sharp: for n = 1, degree 2 would give 0 instead
            // of about 0.886.
            EXPECT_NEAR(sum, exact, (degree + 4) * 2 * FLT_EPSILON * scale) << "n = " << n << ", k = " << degree;
        }
    }
}

TEST(GaussLaguerre, IntegratesPolynomialsUpToDegreeTwoNMinusOne) {
    for (int alpha : {0, 1, 2}) {
        for (int n : {1, 2, 6, 13, 19}) {
            const Rule r = laguerre(n, alpha);
            double sumOfWeights = 0.0;
            for (float w : r.w) sumOfWeights += w;
            // Integral of x^alpha exp(-x), the total weight: 1, 1 and 2 for the values of alpha
            // used.
            const double gamma = std::tgamma(alpha + 1.0);
            EXPECT_NEAR(sumOfWeights, gamma, 4 * n * FLT_EPSILON * gamma) << "alpha = " << alpha << ", n = " << n;
            for (int i = 1; i < n; ++i) EXPECT_GT(r.x[i], r.x[i - 1]) << "alpha = " << alpha << ", n = " << n;
            for (int degree = 0; degree <= 2 * n - 1; ++degree) {
                double sum = 0.0;
                // Summed in double because the terms leave the float range: for alpha = 2 and n =
                // 19 the highest integral is 39!, about 2e46.
                for (int i = 0; i < n; ++i) sum += r.w[i] * std::pow(static_cast<double>(r.x[i]), degree);
                // Integral of x^(k + alpha) exp(-x) = Gamma(k + alpha + 1).
                const double exact = std::tgamma(degree + alpha + 1.0);
                // All terms are positive, so nothing cancels and the exact value itself can scale
                // the tolerance. With alpha = 1 and n = 1 the node is 2 and the weight 1, so
                // degree 1 gives 2 = Gamma(3).
                EXPECT_NEAR(sum, exact, (degree + 4) * 2 * FLT_EPSILON * exact)
                    << "alpha = " << alpha << ", n = " << n << ", k = " << degree;
            }
        }
    }
}

}  // namespace

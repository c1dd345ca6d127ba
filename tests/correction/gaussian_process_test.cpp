// The Gaussian process against an independent implementation (scikit-learn,
// Debian's python3-sklearn, as a test-only oracle), its gradient against
// differences of the likelihood, and a field of known smoothness recovered
// from noisy samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "correction/gaussian_process.hpp"
#include "support/run_folder.hpp"

extern "C" void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);

namespace {

using emass::correction::GaussianProcess;
using emass::correction::Hyperparameters;
using emass::correction::Point;

// 36 nuclei on a skewed patch with a rough residual field, and 8 points to
// predict: inside, on the edge and far outside.
// A draw of the process h (its white noise included) at the points x; empty
// when its covariance cannot be factorised.
std::vector<double> drawFromPrior(const Hyperparameters& h, const std::vector<Point>& x, unsigned seed) {
    const int m = static_cast<int>(x.size());
    std::vector<double> k(x.size() * x.size());
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < m; ++i) {
            k[j * m + i] = emass::correction::kernel(h, x[i], x[j]) +
                           (i == j ? emass::correction::whiteNoiseVariance(h, x[i]) : 0.0);
        }
    }
    int info = 0;
    dpotrf_("L", &m, k.data(), &m, &info, 1);
    if (info != 0) return {};
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::vector<double> z(x.size()), y(x.size(), 0.0);
    for (double& v : z) v = normal(random);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j <= i; ++j) y[i] += k[j * m + i] * z[j];
    }
    return y;
}

struct Fixture {
    std::vector<Point> x;
    std::vector<double> y;
    std::vector<Point> at = {{20.5, 24.0}, {22, 27}, {19, 31}, {25, 25}, {30, 40}, {17, 22}, {21, 26}, {40, 60}};
    Hyperparameters h{0.45, 2.1, 3.4, 0.21};
    Fixture() {
        for (int z = 18; z < 24; ++z) {
            for (int n = z + 2; n < z + 8; ++n) {
                x.push_back({double(z), double(n)});
                y.push_back(0.6 * std::sin(0.7 * z + 0.3 * n) + 0.2 * std::cos(1.9 * n) - 0.05 * (z - 20));
            }
        }
    }
};

std::string numbers(const std::vector<double>& v) {
    std::ostringstream s;
    s.precision(17);
    for (std::size_t i = 0; i < v.size(); ++i) s << (i ? "," : "") << v[i];
    return "[" + s.str() + "]";
}

std::string points(const std::vector<Point>& v) {
    std::ostringstream s;
    s.precision(17);
    for (std::size_t i = 0; i < v.size(); ++i) s << (i ? "," : "") << "[" << v[i].Z << "," << v[i].N << "]";
    return "[" + s.str() + "]";
}

// Runs scikit-learn on the fixture: the posterior mean and standard
// deviation of y (noise included) at the points, then the log marginal
// likelihood, one value a line. Empty when scikit-learn is not installed.
std::vector<double> sklearnOracle(const Fixture& f) {
    emass::testing::RunFolder folder;
    std::ostringstream script;
    script.precision(17);
    script << "import sys\n"
              "try:\n"
              "    import numpy as np\n"
              "    from sklearn.gaussian_process import GaussianProcessRegressor\n"
              "    from sklearn.gaussian_process.kernels import ConstantKernel, RBF, WhiteKernel\n"
              "except ImportError:\n"
              "    sys.exit(3)\n"
           << "X = np.array(" << points(f.x) << ")\n"
           << "y = np.array(" << numbers(f.y) << ")\n"
           << "T = np.array(" << points(f.at) << ")\n"
           << "k = ConstantKernel(" << f.h.amplitude * f.h.amplitude << ", 'fixed') * RBF([" << f.h.lengthZ << ", "
           << f.h.lengthN << "], 'fixed') + WhiteKernel(" << f.h.noise * f.h.noise << ", 'fixed')\n"
           << "gp = GaussianProcessRegressor(kernel=k, alpha=0.0, optimizer=None, normalize_y=False).fit(X, y)\n"
              "mean, sd = gp.predict(T, return_std=True)\n"
              "for v in list(mean) + list(sd) + [gp.log_marginal_likelihood_value_]:\n"
              "    print(repr(float(v)))\n";
    folder.write("oracle.py", script.str());
    const std::string command = "/usr/bin/python3 '" + (folder / "oracle.py").string() + "' > '" +
                                (folder / "out.txt").string() + "' 2> '" + (folder / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return {};
    EXPECT_EQ(status, 0) << folder.read("err.txt");
    std::vector<double> out;
    std::istringstream in(folder.read("out.txt"));
    for (double v; in >> v;) out.push_back(v);
    return out;
}

TEST(GaussianProcess, AgreesWithScikitLearnAtFixedHyperparameters) {
    const Fixture f;
    const std::vector<double> oracle = sklearnOracle(f);
    if (oracle.empty()) GTEST_SKIP() << "python3-sklearn is not installed (tools/setup.sh installs it)";
    ASSERT_EQ(oracle.size(), 2 * f.at.size() + 1);
    const GaussianProcess gp(f.x, f.y, f.h);
    const auto p = gp.predict(f.at);
    for (std::size_t i = 0; i < f.at.size(); ++i) {
        EXPECT_NEAR(p.mean[i], oracle[i], 1e-10) << "mean at " << i;
        // scikit-learn's standard deviation is that of y: the noise included.
        EXPECT_NEAR(std::sqrt(p.variance[i] + f.h.noise * f.h.noise), oracle[f.at.size() + i], 1e-10) << "sd at " << i;
    }
    EXPECT_NEAR(gp.logMarginalLikelihood(), oracle.back(), 1e-9 * std::fabs(oracle.back()));
}

TEST(GaussianProcess, CovarianceAndLeaveOneOutAgreeWithDirectConditioning) {
    const Fixture f;
    const GaussianProcess gp(f.x, f.y, f.h);
    const auto p = gp.predict(f.at);
    // Covariance: symmetric, its diagonal the variance, and the variance of a
    // point far from the data the prior's.
    EXPECT_NEAR(p.covariance(1, 6), p.covariance(6, 1), 1e-14);
    EXPECT_NEAR(p.covariance(2, 2), p.variance[2], 1e-14);
    EXPECT_NEAR(p.variance.back(), f.h.amplitude * f.h.amplitude, 1e-12);
    // Leave-one-out in closed form against the process trained without the nucleus.
    const auto loo = gp.leaveOneOut();
    for (const std::size_t i : {std::size_t{0}, std::size_t{14}, f.x.size() - 1}) {
        std::vector<Point> x = f.x;
        std::vector<double> y = f.y;
        x.erase(x.begin() + static_cast<long>(i));
        y.erase(y.begin() + static_cast<long>(i));
        const auto q = GaussianProcess(x, y, f.h).predict({f.x[i]});
        EXPECT_NEAR(loo.mean[i], q.mean[0], 1e-10);
        EXPECT_NEAR(loo.variance[i], q.variance[0] + f.h.noise * f.h.noise, 1e-10);
    }
}

TEST(GaussianProcess, GradientMatchesDifferencesOfTheLikelihood) {
    // A stationary process, one whose amplitude and noise scale with A (the
    // fixture's A of 38 to 54: w from 1.4 to 2.1 at p = 0.8), and the same
    // with a share of its noise within parity classes; the share's gradient
    // at 0 too (one-sided there), where its search starts from.
    struct Case {
        double exponent, share;
    };
    for (const Case c : {Case{0.0, 0.0}, Case{0.8, 0.0}, Case{0.8, 0.6}}) {
        Fixture f;
        f.h.massExponent = c.exponent;
        f.h.noiseExponent = 1.5 * c.exponent;
        f.h.parityShare = c.share;
        const auto g = emass::correction::logMarginalLikelihoodGradient(f.x, f.y, f.h);
        EXPECT_NEAR(g.value, GaussianProcess(f.x, f.y, f.h).logMarginalLikelihood(), 1e-10);
        for (int k = 0; k < 7; ++k) {
            const double step = 1e-5;
            Hyperparameters up = f.h, down = f.h;
            double* u[] = {&up.amplitude, &up.lengthZ, &up.lengthN, &up.noise, &up.massExponent, &up.noiseExponent,
                           &up.parityShare};
            double* d[] = {&down.amplitude, &down.lengthZ, &down.lengthN, &down.noise, &down.massExponent,
                           &down.noiseExponent, &down.parityShare};
            if (k < 4) {  // by the logarithm
                *u[k] *= std::exp(step);
                *d[k] *= std::exp(-step);
            } else {  // the exponents and the share themselves
                *u[k] += step;
                if (!(k == 6 && c.share == 0.0)) *d[k] -= step;
            }
            const double width = *u[k] - *d[k] > 1.5 * step ? 2 * step : step;
            const double numeric = (GaussianProcess(f.x, f.y, up).logMarginalLikelihood() -
                                    GaussianProcess(f.x, f.y, down).logMarginalLikelihood()) /
                                   (k < 4 ? 2 * step : width);
            EXPECT_NEAR(g.gradient[k], numeric, (width < 1.5 * step ? 1e-4 : 1e-6) * (1.0 + std::fabs(numeric)))
                << "hyperparameter " << k << ", exponent " << c.exponent << ", share " << c.share;
        }
    }
}

TEST(GaussianProcess, RecoversANoiseSharedWithinParityClasses) {
    // A draw whose noise is 70 % shared by the nuclei of a parity class (an
    // odd-even staggering that changes slowly over the patch): the search of
    // the noise's structure at the true field finds the share, and the
    // variance of a difference of two nuclei of a class two steps apart is
    // far below that of white noise, while one across classes is not.
    const Hyperparameters truth{0.3, 2.5, 3.5, 0.2, 0.0, 0.0, 0.7};
    std::vector<Point> x;
    for (int z = 30; z < 52; ++z) {
        for (int n = 40; n < 62; ++n) x.push_back({double(z), double(n)});
    }
    const std::vector<double> y = drawFromPrior(truth, x, 20261219);
    ASSERT_EQ(y.size(), x.size());
    Hyperparameters start = truth;
    start.parityShare = 0.5;
    start.noise = 0.15;
    const auto found = emass::correction::maximiseNoiseStructure(x, y, start);
    EXPECT_NEAR(found.h.parityShare, truth.parityShare, 0.15);
    EXPECT_NEAR(found.h.noise, truth.noise, 0.25 * truth.noise);
    EXPECT_EQ(found.h.amplitude, truth.amplitude);  // held
    EXPECT_EQ(found.h.lengthZ, truth.lengthZ);
    Hyperparameters white = truth;
    white.parityShare = 0.0;
    EXPECT_GT(found.logMarginalLikelihood, GaussianProcess(x, y, white).logMarginalLikelihood() + 20.0);
    // Prior covariance of two nuclei: the same class (N two apart) shares
    // the noise, neighbours across classes (N one apart) do not.
    const Point a{40, 50}, sameClass{40, 52}, across{40, 51};
    const double shared = emass::correction::kernel(truth, a, sameClass) - emass::correction::kernel(white, a, sameClass);
    EXPECT_NEAR(shared, 0.7 * 0.04 * std::exp(-0.5 * 4.0 / (3.5 * 3.5)), 1e-15);
    EXPECT_EQ(emass::correction::kernel(truth, a, across), emass::correction::kernel(white, a, across));
    EXPECT_NEAR(emass::correction::kernel(truth, a, a) + emass::correction::whiteNoiseVariance(truth, a),
                emass::correction::kernel(white, a, a) + emass::correction::whiteNoiseVariance(white, a), 1e-15);
}

TEST(GaussianProcess, RecoversTheMassScaleOfAmplitudeAndNoise) {
    // A draw of a process whose amplitude falls as (A / 100)^-1.2 over A =
    // 40 to 116 (w from 3.0 to 0.84) and its noise as (A / 100)^-0.4, on a
    // 20 x 20 patch.
    const Hyperparameters truth{0.3, 2.5, 4.0, 0.08, 1.2, 0.4};
    std::vector<Point> x;
    for (int z = 20; z < 40; ++z) {
        for (int n = 20; n < 40; ++n) x.push_back({double(z), double(n + (z - 20) * 2)});
    }
    const std::vector<double> y = drawFromPrior(truth, x, 20261218);
    ASSERT_EQ(y.size(), x.size());
    const Hyperparameters start{0.3, 3.0, 3.0, 0.15};
    const auto fixed = emass::correction::maximiseMarginalLikelihood(x, y, start);
    EXPECT_EQ(fixed.h.massExponent, 0.0);  // not searched unless asked
    EXPECT_EQ(fixed.h.noiseExponent, 0.0);
    const auto scaled = emass::correction::maximiseMarginalLikelihood(x, y, start, nullptr, {}, true);
    EXPECT_NEAR(scaled.h.massExponent, truth.massExponent, 0.6);
    EXPECT_GE(scaled.logMarginalLikelihood, GaussianProcess(x, y, truth).logMarginalLikelihood() - 1e-6);
    EXPECT_NEAR(scaled.h.noiseExponent, truth.noiseExponent, 0.6);
    EXPECT_NEAR(scaled.h.noise, truth.noise, 0.3 * truth.noise);
    EXPECT_GT(scaled.logMarginalLikelihood, fixed.logMarginalLikelihood + 10.0);
    // The posterior variance of f scales as w^2 far from the data.
    const std::vector<Point> far = {{60, 60}, {60, 140}};
    const auto p = GaussianProcess(x, y, scaled.h).predict(far);
    const double w0 = emass::correction::massScale(scaled.h.massExponent, far[0]);
    const double w1 = emass::correction::massScale(scaled.h.massExponent, far[1]);
    EXPECT_NEAR(p.variance[0] / p.variance[1], (w0 * w0) / (w1 * w1), 1e-9);
    EXPECT_DOUBLE_EQ(p.scale[0], w0);
}

TEST(GaussianProcess, RecoversAFieldOfKnownSmoothness) {
    // A draw of a process with lengths 2.5 (Z) and 6 (N), amplitude 0.5 and
    // noise 0.1 on a 24 x 24 patch; every third nucleus held out.
    const Hyperparameters truth{0.5, 2.5, 6.0, 0.1};
    std::vector<Point> all;
    for (int z = 0; z < 24; ++z) {
        for (int n = 0; n < 24; ++n) all.push_back({double(z), double(n)});
    }
    const int m = static_cast<int>(all.size());
    std::vector<double> k(all.size() * all.size());
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < m; ++i) k[j * m + i] = emass::correction::kernel(truth, all[i], all[j]) + (i == j ? 1e-8 : 0.0);
    }
    int info = 0;
    dpotrf_("L", &m, k.data(), &m, &info, 1);
    ASSERT_EQ(info, 0);
    std::mt19937 random(20261217);
    std::normal_distribution<double> normal;
    std::vector<double> z(all.size()), field(all.size(), 0.0);
    for (double& v : z) v = normal(random);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j <= i; ++j) field[i] += k[j * m + i] * z[j];
    }
    std::vector<Point> x, test;
    std::vector<double> y, truthAtTest;
    for (int i = 0; i < m; ++i) {
        if (i % 3 == 0) {
            test.push_back(all[i]);
            truthAtTest.push_back(field[i]);
        } else {
            x.push_back(all[i]);
            y.push_back(field[i] + truth.noise * normal(random));
        }
    }
    const auto trained = emass::correction::maximiseMarginalLikelihood(x, y, {0.3, 3.0, 3.0, 0.15});
    EXPECT_NEAR(trained.h.lengthZ, truth.lengthZ, 0.25 * truth.lengthZ);
    EXPECT_NEAR(trained.h.lengthN, truth.lengthN, 0.25 * truth.lengthN);
    EXPECT_NEAR(trained.h.noise, truth.noise, 0.25 * truth.noise);
    EXPECT_GE(trained.logMarginalLikelihood, GaussianProcess(x, y, truth).logMarginalLikelihood() - 1e-6);
    // The held-out field to about the noise, within its error bars.
    const auto p = GaussianProcess(x, y, trained.h).predict(test);
    double squares = 0.0, within = 0.0;
    for (std::size_t i = 0; i < test.size(); ++i) {
        const double d = p.mean[i] - truthAtTest[i];
        squares += d * d;
        within += std::fabs(d) <= 2.0 * std::sqrt(p.variance[i]) ? 1.0 : 0.0;
    }
    EXPECT_LT(std::sqrt(squares / test.size()), truth.noise);
    EXPECT_GT(within / test.size(), 0.9);
}

TEST(GaussianProcess, TrainingAndPredictionAreTheSameBitsOnAnyNumberOfThreads) {
    // 300 nuclei: more than one tile of the factorisation and several strips.
    std::vector<Point> x;
    std::vector<double> y;
    for (int z = 20; z < 40; ++z) {
        for (int n = z; n < z + 15; ++n) {
            x.push_back({double(z), double(n)});
            y.push_back(0.5 * std::sin(0.4 * z + 0.25 * n) + 0.1 * std::cos(2.3 * z * n));
        }
    }
    const std::vector<Point> at = {{30.5, 33}, {19, 20}, {45, 60}, {25, 30}};
    std::vector<emass::correction::SearchStep> steps;
    const auto serial = emass::correction::maximiseMarginalLikelihood(
        x, y, {0.4, 3.0, 3.0, 0.2}, nullptr, [&](const emass::correction::SearchStep& s) { steps.push_back(s); });
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().iteration, serial.iterations);
    EXPECT_EQ(steps.back().factorisations, serial.factorisations);
    EXPECT_GE(serial.factorisations, serial.iterations);
    const auto serialPosterior = GaussianProcess(x, y, serial.h).predict(at);
    for (const unsigned threads : {2u, 5u}) {
        emass::correction::Workers workers(threads);
        const auto t = emass::correction::maximiseMarginalLikelihood(x, y, {0.4, 3.0, 3.0, 0.2}, &workers);
        EXPECT_EQ(t.iterations, serial.iterations);
        EXPECT_EQ(t.factorisations, serial.factorisations);
        EXPECT_EQ(t.logMarginalLikelihood, serial.logMarginalLikelihood);
        EXPECT_EQ(t.h.amplitude, serial.h.amplitude);
        EXPECT_EQ(t.h.lengthZ, serial.h.lengthZ);
        EXPECT_EQ(t.h.lengthN, serial.h.lengthN);
        EXPECT_EQ(t.h.noise, serial.h.noise);
        const GaussianProcess gp(x, y, serial.h, &workers);
        const auto p = gp.predict(at);
        EXPECT_EQ(p.mean, serialPosterior.mean);
        EXPECT_EQ(p.variance, serialPosterior.variance);
        EXPECT_EQ(p.covariance(0, 3), serialPosterior.covariance(0, 3));
        EXPECT_EQ(gp.leaveOneOut().mean, GaussianProcess(x, y, serial.h).leaveOneOut().mean);
    }
}

TEST(GaussianProcess, RefusesWhatCannotBeConditioned) {
    // The same nucleus twice without noise: K is singular.
    EXPECT_THROW(GaussianProcess({{1, 1}, {1, 1}}, {0.1, 0.2}, {1.0, 2.0, 2.0, 1e-12}), std::invalid_argument);
    EXPECT_THROW(GaussianProcess({{1, 1}}, {0.1}, {1.0, -2.0, 2.0, 0.1}), std::invalid_argument);
    EXPECT_THROW(emass::correction::maximiseMarginalLikelihood({{1, 1}, {2, 2}}, {0.3, 0.3}, {1, 1, 1, 1}),
                 std::invalid_argument);
}

}  // namespace

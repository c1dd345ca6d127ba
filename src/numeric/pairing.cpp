#include "numeric/pairing.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace emass {
namespace {

// Below this gap (MeV) the gap equation is taken as having no solution: the
// pairing energy there is below 1e-12 MeV.
constexpr double kSmallestGap = 1.0e-6;
constexpr double kNumberTolerance = 1.0e-12;  // in particles
constexpr double kGapTolerance = 1.0e-12;     // MeV
constexpr int kRootIterations = 200;
constexpr int kLipkinNogamiIterations = 500;
constexpr double kLipkinNogamiTolerance = 1.0e-11;
// The Lipkin-Nogami iteration takes this share of each new estimate.
constexpr double kLipkinNogamiMixing = 0.5;
// Levels on each side of the Fermi level: half of sqrt(15 n).
constexpr double kWindowLevelsPerRootN = 15.0;

struct Occupations {
    double v2 = 0.0;  // occupation probability of the pair level
    double u2 = 0.0;
};

// 2 sum v_k^2 - 2 pairs at (lambda, gap), and its derivative in lambda.
struct NumberEquation {
    double deviation = 0.0;
    double slope = 0.0;
};

NumberEquation numberEquation(std::span<const double> e, int pairs, double lambda, double gap) {
    NumberEquation out;
    const double gap2 = gap * gap;
    for (const double ek : e) {
        const double x = ek - lambda;
        const double E = std::sqrt(x * x + gap2);
        out.deviation += 1.0 - x / E;
        out.slope += gap2 / (E * E * E);
    }
    out.deviation -= 2.0 * pairs;
    return out;
}

// lambda of the number equation at gap > 0: the deviation rises with
// lambda, so a bracket is widened until it holds the root, then Newton steps
// that leave the bracket are replaced by bisection.
double fermiLevel(std::span<const double> e, int pairs, double gap) {
    const auto [lowest, highest] = std::minmax_element(e.begin(), e.end());
    double step = 1.0 + 10.0 * gap;
    double lo = *lowest - step;
    double hi = *highest + step;
    while (numberEquation(e, pairs, lo, gap).deviation > 0.0) lo -= (step *= 2.0);
    step = 1.0 + 10.0 * gap;
    while (numberEquation(e, pairs, hi, gap).deviation < 0.0) hi += (step *= 2.0);
    double lambda = 0.5 * (lo + hi);
    for (int i = 0; i < 400; ++i) {
        const NumberEquation f = numberEquation(e, pairs, lambda, gap);
        if (std::fabs(f.deviation) < kNumberTolerance) break;
        if (f.deviation < 0.0) lo = lambda; else hi = lambda;
        double next = f.slope > 0.0 ? lambda - f.deviation / f.slope : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (hi - lo < 1.0e-14 * (1.0 + std::fabs(lambda))) break;
        lambda = next;
    }
    return lambda;
}

struct GapProblem {
    std::span<const double> e;
    int pairs;
    double strength;
};

// (G/2) sum 1/E_k - 1 at the gap, lambda solved for it: its root is the gap.
double gapEquation(double gap, void* p) {
    const auto& problem = *static_cast<const GapProblem*>(p);
    const double lambda = fermiLevel(problem.e, problem.pairs, gap);
    double sum = 0.0;
    for (const double ek : problem.e) {
        const double x = ek - lambda;
        sum += 1.0 / std::sqrt(x * x + gap * gap);
    }
    return 0.5 * problem.strength * sum - 1.0;
}

struct BcsRoot {
    double gap = 0.0;
    double fermi = 0.0;
    bool collapsed = false;
};

// The BCS gap and Fermi level of the levels e for the strength G.
BcsRoot solveBcs(std::span<const double> e, int pairs, double strength) {
    GapProblem problem{e, pairs, strength};
    BcsRoot root;
    if (gapEquation(kSmallestGap, &problem) <= 0.0) {
        // No gap: the lowest `pairs` levels are filled; lambda halfway
        // between the last filled and the first empty one.
        std::vector<double> sorted(e.begin(), e.end());
        std::nth_element(sorted.begin(), sorted.begin() + pairs, sorted.end());
        const double firstEmpty = sorted[static_cast<std::size_t>(pairs)];
        const double lastFilled = *std::max_element(sorted.begin(), sorted.begin() + pairs);
        root.collapsed = true;
        root.fermi = 0.5 * (lastFilled + firstEmpty);
        return root;
    }
    // Delta = G sum u v <= G levels/2: at G levels the equation is below -1/2.
    const double highestGap = strength * static_cast<double>(e.size());
    gsl_function f{&gapEquation, &problem};
    const std::unique_ptr<gsl_root_fsolver, void (*)(gsl_root_fsolver*)> solver(
        gsl_root_fsolver_alloc(gsl_root_fsolver_brent), gsl_root_fsolver_free);
    if (!solver) throw std::bad_alloc();
    gsl_root_fsolver_set(solver.get(), &f, kSmallestGap, highestGap);
    double gap = gsl_root_fsolver_root(solver.get());
    for (int i = 0; i < kRootIterations; ++i) {
        if (gsl_root_fsolver_iterate(solver.get()) != GSL_SUCCESS) break;
        gap = gsl_root_fsolver_root(solver.get());
        const double lo = gsl_root_fsolver_x_lower(solver.get());
        const double hi = gsl_root_fsolver_x_upper(solver.get());
        if (gsl_root_test_interval(lo, hi, kGapTolerance, kGapTolerance) == GSL_SUCCESS) break;
    }
    root.gap = gap;
    root.fermi = fermiLevel(e, pairs, gap);
    return root;
}

Occupations occupation(double e, double lambda, double gap) {
    if (gap == 0.0) return e < lambda ? Occupations{1.0, 0.0} : Occupations{0.0, 1.0};
    const double x = e - lambda;
    const double E = std::sqrt(x * x + gap * gap);
    return {0.5 * (1.0 - x / E), 0.5 * (1.0 + x / E)};
}

// Sum of 2 e_k - selfEnergy over the `pairs` lowest levels: the pairing
// functional with sharp occupations.
double sharpEnergy(std::span<const double> e, int pairs, double selfEnergy) {
    std::vector<double> sorted(e.begin(), e.end());
    std::partial_sort(sorted.begin(), sorted.begin() + pairs, sorted.end());
    double sum = 0.0;
    for (int k = 0; k < pairs; ++k) sum += 2.0 * sorted[static_cast<std::size_t>(k)] - selfEnergy;
    return sum;
}

// GSL's default handler aborts the program on an error of the root finder
// (the bracket always holds a root here, and a failed iteration leaves the
// last estimate): errors are returned instead, as the fit does.
void gslErrorsReturned() {
    static std::once_flag off;
    std::call_once(off, [] { gsl_set_error_handler_off(); });
}

}  // namespace

PairingSolution solvePairing(PairingMethod method, std::span<const double> levels, int pairs, double strength) {
    if (pairs <= 0 || static_cast<std::size_t>(pairs) >= levels.size() || !(strength > 0.0)) {
        throw std::invalid_argument("solvePairing: needs 0 < pairs < levels and a strength above 0");
    }
    PairingSolution out;
    if (method == PairingMethod::None) return out;
    gslErrorsReturned();
    const double G = strength;
    const std::size_t m = levels.size();

    const BcsRoot bcs = solveBcs(levels, pairs, G);
    const bool ln = method == PairingMethod::LipkinNogami;
    // Lipkin-Nogami starts from a gap of at least G sqrt(pairs), so that it
    // finds its solution where the BCS gap has collapsed.
    const double startGap = ln ? std::max(bcs.gap, G * std::sqrt(static_cast<double>(pairs))) : bcs.gap;
    const double startFermi = startGap == bcs.gap ? bcs.fermi : fermiLevel(levels, pairs, startGap);
    std::vector<double> v2(m), u2(m);
    for (std::size_t k = 0; k < m; ++k) {
        const Occupations o = occupation(levels[k], startFermi, startGap);
        v2[k] = o.v2;
        u2[k] = o.u2;
    }
    double gap = bcs.gap;
    double fermi = bcs.fermi;
    double lambda2 = 0.0;
    bool collapsed = bcs.collapsed;
    out.iterations = 1;

    if (ln) {
        std::vector<double> shifted(m);
        out.converged = false;
        for (int it = 1; it <= kLipkinNogamiIterations; ++it) {
            out.iterations = it;
            for (std::size_t k = 0; k < m; ++k) shifted[k] = levels[k] + (4.0 * lambda2 - G) * v2[k];
            const BcsRoot root = solveBcs(shifted, pairs, G);
            double s31 = 0.0, s13 = 0.0, s22 = 0.0, s44 = 0.0;
            double change = 0.0;
            std::vector<Occupations> next(m);
            for (std::size_t k = 0; k < m; ++k) {
                next[k] = occupation(shifted[k], root.fermi, root.gap);
                const double uv = std::sqrt(next[k].u2 * next[k].v2);
                s31 += next[k].u2 * uv;
                s13 += next[k].v2 * uv;
                s22 += uv * uv;
                s44 += uv * uv * uv * uv;
                change = std::max(change, std::fabs(next[k].v2 - v2[k]));
            }
            const double denominator = s22 * s22 - s44;
            // No pairs scattered (the gap gone): no fluctuation of the number.
            const double nextLambda2 = denominator > 1.0e-14 ? 0.25 * G * (s31 * s13 - s44) / denominator : 0.0;
            change = std::max(change, std::fabs(nextLambda2 - lambda2));
            gap = root.gap;
            fermi = root.fermi;
            collapsed = root.collapsed;
            if (change < kLipkinNogamiTolerance) {
                for (std::size_t k = 0; k < m; ++k) {
                    v2[k] = next[k].v2;
                    u2[k] = next[k].u2;
                }
                lambda2 = nextLambda2;
                out.converged = true;
                break;
            }
            for (std::size_t k = 0; k < m; ++k) {
                v2[k] += kLipkinNogamiMixing * (next[k].v2 - v2[k]);
                u2[k] = 1.0 - v2[k];
            }
            lambda2 += kLipkinNogamiMixing * (nextLambda2 - lambda2);
        }
    }

    double sum2ve = 0.0, sumv4 = 0.0, sumu2v2 = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        sum2ve += 2.0 * v2[k] * levels[k];
        sumv4 += v2[k] * v2[k];
        sumu2v2 += u2[k] * v2[k];
    }
    out.gap = gap;
    out.fermi = fermi;
    out.lambda2 = lambda2;
    out.collapsed = collapsed;
    // The BCS gap equation makes sum 2 v^2 e - Delta^2/G stationary; the
    // self-energy -G sum v^4 belongs to the functional only where the levels
    // are shifted by -G v^2, as Lipkin-Nogami shifts them. So BCS leaves it
    // out (it would make the energy rise above the sharp one just before the
    // gap collapses), Lipkin-Nogami keeps it with its sharp value -G a pair.
    if (ln) {
        out.energy = sum2ve - gap * gap / G - G * sumv4 - 4.0 * lambda2 * sumu2v2 - sharpEnergy(levels, pairs, G);
    } else {
        out.energy = sum2ve - gap * gap / G - sharpEnergy(levels, pairs, 0.0);
    }
    // At a collapsed gap the functional is the sharp one: exactly 0.
    if (collapsed && lambda2 == 0.0) out.energy = 0.0;
    return out;
}

PairingWindow pairingWindow(int n, int available) {
    PairingWindow w;
    const int below = n / 2;  // pairs below the Fermi level (and the blocked level)
    const bool odd = n % 2 != 0;
    const int above = available - below - (odd ? 1 : 0);
    const int wanted = static_cast<int>(std::lround(0.5 * std::sqrt(kWindowLevelsPerRootN * n)));
    w.halfWidth = std::max(1, std::min({wanted, below, above}));
    w.first = below - w.halfWidth;
    w.blocked = odd ? below : -1;
    return w;
}

namespace {

std::vector<double> uniformLevels(double density, int halfWidth) {
    std::vector<double> e(static_cast<std::size_t>(2 * halfWidth));
    for (int j = 0; j < 2 * halfWidth; ++j) e[static_cast<std::size_t>(j)] = (j - halfWidth + 0.5) / density;
    return e;
}

}  // namespace

double pairingStrength(double gap, double density, int halfWidth) {
    double sum = 0.0;
    for (int j = 0; j < halfWidth; ++j) {
        const double e = (j + 0.5) / density;
        sum += 1.0 / std::sqrt(e * e + gap * gap);
    }
    return 1.0 / sum;
}

double averagePairingEnergy(PairingMethod method, double gap, double density, int halfWidth, double strength) {
    if (method == PairingMethod::None) return 0.0;
    const std::vector<double> e = uniformLevels(density, halfWidth);
    if (method == PairingMethod::LipkinNogami) return solvePairing(method, e, halfWidth, strength).energy;
    // BCS: the spectrum is symmetric about 0, so lambda = 0 and the gap is
    // the one the strength was fixed by.
    const double G = strength;
    double sum = 0.0;
    for (const double ek : e) {
        const Occupations o = occupation(ek, 0.0, gap);
        sum += 2.0 * o.v2 * ek;
        if (ek < 0.0) sum -= 2.0 * ek;
    }
    return sum - gap * gap / G;
}

PairingCorrection pairingCorrection(PairingMethod method, double gapConstant, int n, std::span<const float> levels,
                                    double smoothedDensity) {
    PairingCorrection out;
    if (method == PairingMethod::None) return out;
    const int available = static_cast<int>(levels.size());
    if (n < 2 || n > 2 * available - 2) {
        throw std::invalid_argument("pairingCorrection: particle number outside 2 .. 2 levels - 2");
    }
    out.window = pairingWindow(n, available);
    out.averageGap = gapConstant / std::cbrt(static_cast<double>(n));
    out.density = std::isfinite(smoothedDensity) ? std::max(smoothedDensity, kMinimumPairingDensity)
                                                 : kMinimumPairingDensity;
    const int K = out.window.halfWidth;
    out.strength = pairingStrength(out.averageGap, out.density, K);

    std::vector<double> window;
    window.reserve(static_cast<std::size_t>(2 * K));
    const int last = out.window.first + 2 * K + (out.window.blocked >= 0 ? 1 : 0);
    for (int j = out.window.first; j < last; ++j) {
        if (j != out.window.blocked) window.push_back(static_cast<double>(levels[static_cast<std::size_t>(j)]));
    }
    bool finite = std::all_of(window.begin(), window.end(), [](double e) { return std::isfinite(e); });
    if (finite && out.averageGap > 0.0 && std::isfinite(out.strength)) {
        out.solution = solvePairing(method, window, K, out.strength);
        out.energy = out.solution.energy;
        out.average = averagePairingEnergy(method, out.averageGap, out.density, K, out.strength);
        out.value = out.energy - out.average;
    }
    if (!std::isfinite(out.value)) finite = false;
    if (!finite) {
        out.value = 0.0;
        out.solution.converged = false;
    }
    return out;
}

namespace {

template <class Level>
std::vector<double> quasiparticles(std::span<const Level> levels, double fermi, double gap) {
    std::vector<double> out;
    out.reserve(levels.size());
    for (const Level e : levels) {
        const double x = static_cast<double>(e) - fermi;
        out.push_back(std::sqrt(x * x + gap * gap));
    }
    return out;
}

}  // namespace

std::vector<double> quasiparticleEnergies(std::span<const float> levels, double fermi, double gap) {
    return quasiparticles(levels, fermi, gap);
}

std::vector<double> quasiparticleEnergies(std::span<const double> levels, double fermi, double gap) {
    return quasiparticles(levels, fermi, gap);
}

}  // namespace emass

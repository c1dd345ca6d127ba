#include "search/line_search.hpp"

#include <cmath>
#include <cstddef>

namespace emass {
namespace {

// Single-precision decimal constants widened to double, used exactly.
constexpr double kSmallValue = 0.10000000149011612;      // 0.1 as float
constexpr double kRelativeChange = 0.009999999776482582;  // 0.01 as float

struct LinePoint {
    double t;
    double f;
};

}  // namespace

LineSearchResult minimiseAlongLine(const ShapeFunction& f, const ShapeVector& X,
                                   const ShapeVector& V, double h) {
    // Every trial point is formed component by component in its own vector.
    ShapeVector point{};
    auto evaluate = [&](double t) {
        for (std::size_t k = 0; k < point.size(); ++k) point[k] = X[k] + t * V[k];
        return f(point);
    };
    const double f0 = evaluate(0.0);
    // Whether the function showed the same value at every point tried.
    bool flat = true;
    auto valueAt = [&](double t) {
        const double value = evaluate(t);
        flat = flat && value == f0;
        return value;
    };

    const double f1 = valueAt(h);

    // prev, cur (the lowest value so far) and next; d points from cur to next.
    LinePoint prev{};
    LinePoint cur{};
    LinePoint next{};
    double d = 0.0;
    if (f1 > f0) {
        prev = {h, f1};
        cur = {0.0, f0};
        d = -h;
    } else {
        prev = {0.0, f0};
        cur = {h, f1};
        d = h;
    }

    // Bracketing: step on, doubling the step, while the value keeps falling.
    for (;;) {
        const double t = cur.t + d;
        const double ft = valueAt(t);
        if (ft < cur.f) {
            d = 2.0 * d;
            prev = cur;
            cur = {t, ft};
        } else {
            next = {t, ft};
            break;
        }
    }

    // Refinement by the vertex of the parabola through prev, cur and next.
    for (;;) {
        const double s1 = (cur.f - prev.f) / (cur.t - prev.t);
        const double s2 = (next.f - prev.f) / (next.t - prev.t);
        const double c = (s1 - s2) / (cur.t - next.t);
        if (c == 0.0) return {cur.t, cur.f, flat};
        const double tStar = 0.5 * (prev.t + next.t - s2 / c);
        // Written as "not positive" so that a NaN also ends the search at cur.
        if (!((tStar - prev.t) * (next.t - tStar) > 0.0)) return {cur.t, cur.f, flat};

        const LinePoint star{tStar, valueAt(tStar)};
        const double den = std::abs(cur.f) >= kSmallValue ? std::abs(cur.f) : 1.0;
        if (std::abs(cur.f - star.f) / den < kRelativeChange) {
            return star.f < cur.f ? LineSearchResult{star.t, star.f, flat}
                                  : LineSearchResult{cur.t, cur.f, flat};
        }
        if ((star.t - cur.t) * d > 0.0) {  // on the side of next
            if (star.f < cur.f) {
                prev = cur;
                cur = star;
            } else {
                next = star;
            }
        } else {  // on the side of prev
            if (star.f < cur.f) {
                next = cur;
                cur = star;
            } else {
                prev = star;
            }
        }
    }
}

}  // namespace emass

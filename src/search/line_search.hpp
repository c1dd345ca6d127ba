#pragma once
// Minimisation of a function of a shape along a straight line: bracketing by
// step doubling, then repeated parabolic interpolation.
#include <functional>

#include "core/shape_vector.hpp"

namespace emass {

// The function the search layer minimises. The search knows nothing of what
// it computes; it only evaluates it at points of shape space.
using ShapeFunction = std::function<double(const ShapeVector&)>;

struct LineSearchResult {
    double lambda;  // position t of the point returned, along X + t V
    double energy;  // the function value there
    bool flat;      // every value evaluated equalled the value at t = 0
};

// Approximate minimum of f(X + t V) over t, starting with the trial step h.
// Evaluates f at X + 0 V and X + h V, brackets the minimum by doubling the
// step while the value keeps falling, then interpolates parabolically until
// the value changes by less than 1 % (absolutely, by less than 0.01, when the
// current value is below 0.1 in magnitude).
LineSearchResult minimiseAlongLine(const ShapeFunction& f, const ShapeVector& X,
                                   const ShapeVector& V, double h);

}  // namespace emass

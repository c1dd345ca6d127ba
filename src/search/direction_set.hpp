#pragma once
// Direction-set minimisation of a function over the first N components of a
// shape, by line searches along N directions and the displacement of each stage.
#include <array>
#include <cstddef>
#include <functional>

#include "core/shape_vector.hpp"
#include "search/line_search.hpp"

namespace emass {

inline constexpr std::size_t kShapeComponents = std::tuple_size_v<ShapeVector>;

// Row i is the search direction d_(i+1); only its first N components are
// used, the others are zero.
using DirectionMatrix = std::array<ShapeVector, kShapeComponents>;

// A line minimiser of the kind of minimiseAlongLine: f, start X, direction V,
// first step h.
using LineMinimiser = std::function<LineSearchResult(const ShapeFunction&, const ShapeVector&,
                                                     const ShapeVector&, double)>;

// The first N rows and columns of the identity; everything else zero.
DirectionMatrix identityDirections(int N);

// Local minimum of f over components 1..N of the start point P, with the
// initial directions D. tol1 is the first step of every line search and the
// step tolerance of a stage; the search lowers it (in and out). The search
// ends when a stage moves by at most tol1 and by less than tol2, when a
// stage sees the same value at every point it tries, or, for N = 1,
// after the first stage. Components N+1.. of P are returned unchanged.
// Throws std::invalid_argument for N outside 1..10.
ShapeVector minimiseDirectionSet(const ShapeFunction& f, int N, double& tol1, double tol2,
                                 const ShapeVector& P, DirectionMatrix D);

// The same search with the line searches made by `lineSearch`; the plain
// form above uses minimiseAlongLine.
ShapeVector minimiseDirectionSet(const ShapeFunction& f, int N, double& tol1, double tol2,
                                 const ShapeVector& P, DirectionMatrix D,
                                 const LineMinimiser& lineSearch);

}  // namespace emass

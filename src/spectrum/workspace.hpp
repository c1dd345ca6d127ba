#pragma once
// Tables and work arrays of the single-particle spectrum of one calculation
// context: quadrature rules, normalisation tables, mesh potentials, radial
// and axial integral tables, the block basis, the block matrix and the level
// list. Allocated once per context; their contents between calls carry no
// meaning.
namespace emass {

struct SpectrumWorkspace {
};

}  // namespace emass

#pragma once
// The records of the Woods–Saxon calculation of one nucleus in flight that
// belong to this layer: the nucleus and the potential parameters. They are
// plain data; the Calculation context (calculation.hpp) holds one of each,
// with the records of the shape, the geometry and the spectrum. Every
// microscopic call re-establishes all of them.
#include "core/nucleon_kind.hpp"

namespace emass {

// The nucleus as the Woods–Saxon part sees it (integers truncated from the
// driver's doubles, with single-precision copies of Z and A).
struct WoodsSaxonNucleus {
    int Z = 0;
    int N = 0;
    int A = 0;
    float Zf = 0.0f;
    float Af = 0.0f;
};

// The six numbers of the deformed Woods–Saxon potential of the pass under way.
struct WoodsSaxonParameters {
    float VO = 0.0f;   // central depth, MeV (negative: attractive)
    float RO = 0.0f;   // central radius, fm
    float AVO = 0.0f;  // central diffuseness, fm
    float VSO = 0.0f;  // spin-orbit strength, MeV fm^2
    float RV = 0.0f;   // spin-orbit radius, fm
    float ASO = 0.0f;  // spin-orbit diffuseness, fm
    float oscillatorMassFactor = 0.0f;
};

}  // namespace emass

#pragma once
// The calculation context: everything a microscopic calculation of one
// nucleus in flight shares between its steps. Two contexts never share
// anything, so two nuclei can be computed at the same time in one process.
// Work arrays are allocated once per context and reused by every call.
#include <iostream>
#include <memory>

#include "geometry/workspace.hpp"
#include "shape/surface.hpp"
#include "spectrum/basis_settings.hpp"
#include "spectrum/workspace.hpp"
#include "woods_saxon/records.hpp"

namespace emass {

struct Calculation {
    explicit Calculation(std::ostream& consoleStream = std::cout);
    Calculation(const Calculation&) = delete;
    Calculation& operator=(const Calculation&) = delete;

    std::ostream* console;  // where console records of this calculation go

    WoodsSaxonNucleus nucleus;
    BasisSettings basis;
    WoodsSaxonParameters ws;
    NuclearShape shape;
    int currentKind = Neutron;
    SurfaceMesh mesh;
    CoulombSurfaceNodes coulombNodes;

    // The tables and work arrays of the spectrum (over a megabyte: on the heap).
    std::unique_ptr<SpectrumWorkspace> spectrum;
};

}  // namespace emass

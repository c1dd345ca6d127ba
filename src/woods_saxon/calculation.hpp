#pragma once
// The calculation context: everything a microscopic calculation of one
// nucleus in flight shares between its steps. Two contexts never share
// anything, so two nuclei can be computed at the same time in one process.
// Work arrays are allocated once per context and reused by every call.
#include <iostream>
#include <memory>

#include "woods_saxon/records.hpp"

namespace emass {

struct SpectrumWorkspace;  // tables and work arrays of the spectrum (spectrum/workspace.hpp)

struct Calculation {
    explicit Calculation(std::ostream& consoleStream = std::cout);
    ~Calculation();
    Calculation(const Calculation&) = delete;
    Calculation& operator=(const Calculation&) = delete;

    std::ostream* console;  // where console records of this calculation go

    WoodsSaxonNucleus nucleus;
    BasisSettings basis;
    WoodsSaxonParameters ws;
    NuclearShape shape;
    int currentKind = Neutron;
    SurfaceMesh mesh;
    PointFrame point;
    ObserverPoint observer;
    CoulombSurfaceNodes coulombNodes;
    float shellCorrection[2] = {0.0f, 0.0f};

    std::unique_ptr<SpectrumWorkspace> spectrum;
};

}  // namespace emass

#pragma once
// The calculation context: everything a microscopic calculation of one
// nucleus in flight shares between its steps. Two contexts never share
// anything, so two nuclei can be computed at the same time in one process.
// Work arrays are allocated once per context and reused by every call.
#include <memory>

#include "core/calculation_events.hpp"
#include "core/pairing_settings.hpp"
#include "geometry/workspace.hpp"
#include "shape/surface.hpp"
#include "spectrum/basis_settings.hpp"
#include "spectrum/workspace.hpp"
#include "woods_saxon/records.hpp"

namespace emass {

struct Calculation {
    // A context whose records are kept in ownRecords.
    Calculation();
    // A context whose records go to `recordSink`.
    explicit Calculation(EventSink& recordSink);
    Calculation(const Calculation&) = delete;
    Calculation& operator=(const Calculation&) = delete;

    // Where the records of this calculation go (non-convergence, the
    // explanation before a stop): the sink it was made with, or ownRecords.
    EventSink* records;
    EventList ownRecords;

    WoodsSaxonNucleus nucleus;
    BasisSettings basis;
    WoodsSaxonParameters ws;
    NuclearShape shape;
    int currentKind = Neutron;
    PairingSettings pairing;  // of the current call
    SurfaceMesh mesh;
    CoulombSurfaceNodes coulombNodes;

    // The tables and work arrays of the spectrum (over a megabyte: on the heap).
    std::unique_ptr<SpectrumWorkspace> spectrum;
};

}  // namespace emass

#pragma once
// The one place where the energy evaluation obtains its microscopic
// (shell-correction) calls.
#include <memory>

#include "energy/microscopic_memo.hpp"
#include "energy/total_energy.hpp"

namespace emass {

// The microscopic correction itself, without reuse: a computation that owns
// its own calculation context (allocated once, reused by every call; copies
// share it) and notes the records of a call in the sink given to that call.
MicroscopicComputation makeMicroscopicComputation();

// A microscopic-correction function for one nucleus in flight: the
// computation above behind a memo, so that a repeated request is answered
// without computing it again. It owns its own calculation context and memo,
// so every function made here can run in its own thread. The records of its
// calls go to `records`.
MicroscopicFunction makeMicroscopicCorrection(EventSink& records);

// The same, with its remembered results in `shared`: functions made with one
// store (each with its own calculation context, so each may run in its own
// thread) reuse each other's results.
MicroscopicFunction makeMicroscopicCorrection(EventSink& records, std::shared_ptr<MicroscopicResults> shared);

}  // namespace emass

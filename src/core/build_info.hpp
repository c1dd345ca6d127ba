#pragma once
// Where the executable comes from: the program's version and the commit of
// its source ("unknown" outside a git checkout; "-modified" added when the
// source had changes not committed). Recorded in EMASS.SETTINGS and in the
// headers of the details and covariance files, so that every result can be
// tied to the code that made it; printed by `emass --version`.
namespace emass {

const char* programVersion();
const char* programCommit();

}  // namespace emass

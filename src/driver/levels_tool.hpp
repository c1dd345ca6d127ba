#pragma once
#include <ostream>

namespace emass {

// `emass levels ...`: the single-particle spectrum of one kind at one shape.
// argv[0] is "levels". Returns the process exit status.
int runLevelsTool(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace emass

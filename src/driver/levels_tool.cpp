#include "driver/levels_tool.hpp"

namespace emass {

int runLevelsTool(int /*argc*/, char** /*argv*/, std::ostream& /*out*/, std::ostream& err) {
    err << "emass levels: the level-scheme tool is not built yet\n";
    return 64;
}

}  // namespace emass

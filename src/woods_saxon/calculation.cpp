#include "woods_saxon/calculation.hpp"

namespace emass {

Calculation::Calculation(std::ostream& consoleStream)
    : console(&consoleStream), spectrum(std::make_unique<SpectrumWorkspace>()) {}

}  // namespace emass

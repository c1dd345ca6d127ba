#include "woods_saxon/calculation.hpp"

#include "spectrum/workspace.hpp"

namespace emass {

Calculation::Calculation(std::ostream& consoleStream)
    : console(&consoleStream), spectrum(std::make_unique<SpectrumWorkspace>()) {}

Calculation::~Calculation() = default;

}  // namespace emass

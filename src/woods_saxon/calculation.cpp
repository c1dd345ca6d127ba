/*
 * Builds the context with its spectrum workspace on the heap and its record sink chosen.
 */
#include "woods_saxon/calculation.hpp"

namespace emass {

Calculation::Calculation() : records(&ownRecords), spectrum(std::make_unique<SpectrumWorkspace>()) {}

Calculation::Calculation(EventSink& recordSink)
    : records(&recordSink), spectrum(std::make_unique<SpectrumWorkspace>()) {}

}  // namespace emass

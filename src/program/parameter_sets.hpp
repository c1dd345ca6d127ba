#pragma once
// The built-in parameter sets "KR" (KEY 0) and "KR*" (KEY 1).
#include <string_view>

#include "core/model_parameters.hpp"

namespace emass {

struct ParameterSet {
    std::string_view label;
    ModelParameters params;
    int NDIM;
};

ParameterSet krParameterSet();
ParameterSet krStarParameterSet();

}  // namespace emass

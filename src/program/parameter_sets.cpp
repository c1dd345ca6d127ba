#include "program/parameter_sets.hpp"

namespace emass {

ParameterSet krParameterSet() {
    ParameterSet s{"KR", {}, 2};
    ModelParameters& p = s.params;
    p.av = -15.5840566253;
    p.as = 18.2358873547;
    p.ac = 0.7172977317;
    p.csym = 29.2875677746;
    p.kappa = 1.4492263274;
    p.apair = -5.5108149595;
    p.g1 = 0.0086176512;
    p.g2 = -0.4729830754;
    p.c1 = 0.7273623876;
    p.V0 = -47.4783721388;
    p.R0 = 1.3840356614;
    p.A0 = 0.7842029057;
    p.Xlam0 = 26.3162915525;
    p.ZCOUL = 1.0;
    p.IMIRR = 0;
    return s;
}

ParameterSet krStarParameterSet() {
    ParameterSet s{"KR*", {}, 3};
    ModelParameters& p = s.params;
    p.av = -15.6223455946;
    p.as = 18.0571335778;
    p.ac = 0.7194282745;
    p.csym = 29.1562899851;
    p.kappa = 1.3484432179;
    p.apair = -5.4422592227;
    p.g1 = 0.0089525073;
    p.g2 = -0.4632360021;
    p.c1 = 0.6296561991;
    p.V0 = -46.8783721388;
    p.R0 = 1.3840356614;
    p.A0 = 0.7842029057;
    p.Xlam0 = 26.3162915525;
    p.ZCOUL = 0.0;
    p.IMIRR = 1;
    return s;
}

}  // namespace emass

#include "program/parameter_sets.hpp"

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <vector>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"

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

std::optional<long long> parameterSetKey(std::string_view label) {
    if (label == "KR") return 0;
    if (label == "KR*") return 1;
    if (label == "USER") return kUserSetKey;
    return std::nullopt;
}

ParameterSet chooseParameterSet(long long KEY, io::FreeFormReader* userParameters,
                                const std::function<int()>& userNDIM) {
    if (KEY == 0) return krParameterSet();
    if (KEY == 1) return krStarParameterSet();
    if (KEY != kUserSetKey || !userParameters) throw std::invalid_argument("no parameter set for this KEY");
    ParameterSet s{"USER", readUserParameters(*userParameters), 0};
    s.NDIM = userNDIM();
    return s;
}

void takeParameterSet(RunSettings& settings, const ParameterSet& set) {
    settings.setLabel = std::string(set.label);
    settings.params = set.params;
    settings.NDIM = set.NDIM;
}

namespace {

// A number for a message, in the free form without the leading blank.
std::string shortNumber(double v) {
    const std::string r = io::freeFormRecord({io::FormatValue(v)});
    return r.substr(1, r.size() - 2);
}

// The parameters of the set USER the model can use, as `emass levels`
// checks its potential: a radius and a diffuseness above 0, IMIRR 0 or 1.
void checkUserParameters(const ModelParameters& p, const io::FreeFormReader& in) {
    if (const std::string why = unusableParameter(p, shortNumber); !why.empty()) {
        throw ReadError(in.source(), "line " + std::to_string(in.lineNumber()) + ": " + why);
    }
}

}  // namespace

ModelParameters readUserParameters(io::FreeFormReader& in) {
    // Two lists, each read whole: the parameters of line 1, then those of
    // line 2 (a real is "r", an integer "i").
    ModelParameters p;
    for (int line = 1; line <= 2; ++line) {
        std::string kinds;
        for (const ParameterField& f : kModelParameterFields) {
            if (f.line() == line) kinds += f.real != nullptr ? 'r' : 'i';
        }
        const std::vector<double> values = in.readList(kinds);
        std::size_t k = 0;
        forEachParameter(p, [&](const ParameterField& f, auto& member) {
            if (f.line() != line) return;
            const double v = values[k++];
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(member)>, int>) {
                if (std::fabs(v) > 2147483647.0) {
                    throw ReadError(in.source(), "line " + std::to_string(in.lineNumber()) + ": " +
                                                     std::string(f.name) + " is out of range");
                }
                member = static_cast<int>(v);
            } else {
                member = v;
            }
        });
    }
    checkUserParameters(p, in);
    return p;
}

std::ifstream openUserParameterFile(const std::filesystem::path& file, const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        throw ReadError(name, "is a directory, not the parameter file of the set USER");
    }
    errno = 0;
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in) {
        throw ReadError(name, "the parameter file of the set USER cannot be opened" + errnoInParentheses());
    }
    return in;
}

}  // namespace emass

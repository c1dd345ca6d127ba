/*
 * Supplies the model parameters and the number of varied shape coefficients for a run, either from
 * built-in tables or from a user's file. A label maps to a KEY, the KEY to a set, and the set is
 * then copied into the run settings. For the user's set the caller opens the file and wraps it in
 * a reader; the parameters are read and checked before the number of coefficients is asked for, so
 * a bad file fails first. Built-in and user values both reach their members by walking the
 * parameter fields in their declared order, which the value lists must therefore follow.
 */
#include "program/parameter_sets.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <vector>

#include "core/errors.hpp"
#include "io/fortran_format.hpp"

namespace emass {

namespace {

// A set from its values in the order of kModelParameterFields (IMIRR as a
// whole number).
ModelParameters setOf(const std::array<double, kModelParameterCount>& values) {
    // The fields are visited one by one while `k` steps through the array, so a value moved in a
    // built-in list silently lands in another parameter. The cast turns the double into the
    // member's own type, which matters for the integer IMIRR.
    ModelParameters p;
    std::size_t k = 0;
    forEachParameter(p, [&](const ParameterField&, auto& member) {
        member = static_cast<std::remove_reference_t<decltype(member)>>(values[k++]);
    });
    return p;
}

}  // namespace

ParameterSet krParameterSet() {
    return ParameterSet{"KR",
                        setOf({-15.5840566253, 18.2358873547, 0.7172977317, 29.2875677746, 1.4492263274,
                               -5.5108149595, 0.0086176512, -0.4729830754, 0.7273623876,
                               -47.4783721388, 1.3840356614, 0.7842029057, 26.3162915525, 1.0, 0}),
                        2};
}

ParameterSet krStarParameterSet() {
    return ParameterSet{"KR*",
                        setOf({-15.6223455946, 18.0571335778, 0.7194282745, 29.1562899851, 1.3484432179,
                               -5.4422592227, 0.0089525073, -0.4632360021, 0.6296561991,
                               -46.8783721388, 1.3840356614, 0.7842029057, 26.3162915525, 0.0, 1}),
                        3};
}

std::optional<long long> parameterSetKey(std::string_view label) {
    // The match is exact, including case: "kr" gives nothing.
    if (label == "KR") return 0;
    if (label == "KR*") return 1;
    if (label == "USER") return kUserSetKey;
    return std::nullopt;
}

ParameterSet chooseParameterSet(long long KEY, io::FreeFormReader* userParameters,
                                const std::function<int()>& userNDIM) {
    if (KEY == 0) return krParameterSet();
    if (KEY == 1) return krStarParameterSet();
    // The built-in sets have already returned, so a null reader matters only for USER.
    if (KEY != kUserSetKey || !userParameters) throw std::invalid_argument("no parameter set for this KEY");
    // NDIM stays 0 only until `userNDIM` answers on the next line; if the reading throws, that
    // question is never asked.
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
    // A record of n characters keeps its middle n - 2: the leading blank and the line end at the
    // back are dropped, so the number fits inside a sentence.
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
            // Fields of the other line return before `k` moves, which keeps the values aligned
            // with the fields of this line.
            if (f.line() != line) return;
            const double v = values[k++];
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(member)>, int>) {
                // Converting a double beyond the range of int is undefined behaviour in C++, so
                // the size is tested before the cast. The bound is symmetric: -2147483648 is
                // refused as well.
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
    // Tested before the opening because some systems let a stream open a directory and fail only
    // at the first read. With `ec` a missing file does not throw here; it goes on to the opening
    // below, which reports it.
    if (std::filesystem::is_directory(file, ec)) {
        throw ReadError(name, "is a directory, not the parameter file of the set USER");
    }
    // Cleared so that the reason added to the message does not come from an earlier, unrelated
    // failure.
    errno = 0;
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in) {
        throw ReadError(name, "the parameter file of the set USER cannot be opened" + errnoInParentheses());
    }
    return in;
}

}  // namespace emass

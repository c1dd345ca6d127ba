// The choice of a parameter set by its KEY or label, shared by the dialogue,
// `emass run` and `emass levels`.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "core/errors.hpp"
#include "program/parameter_sets.hpp"

namespace {

TEST(ParameterSets, LabelsAndKeys) {
    const struct {
        const char* label;
        long long KEY;
        int NDIM;
    } sets[] = {{"KR", 0, 2}, {"KR*", 1, 3}};
    for (const auto& s : sets) {
        EXPECT_EQ(emass::parameterSetKey(s.label), s.KEY);
        const emass::ParameterSet set = emass::chooseParameterSet(s.KEY, nullptr, [] { return 0; });
        EXPECT_EQ(set.label, s.label);
        EXPECT_EQ(set.NDIM, s.NDIM);
    }
    EXPECT_EQ(emass::parameterSetKey("USER"), emass::kUserSetKey);
    for (const char* other : {"", "kr", "KR ", "USER*"}) EXPECT_FALSE(emass::parameterSetKey(other)) << other;
    EXPECT_THROW(emass::chooseParameterSet(3, nullptr, [] { return 0; }), std::invalid_argument);
    EXPECT_THROW(emass::chooseParameterSet(emass::kUserSetKey, nullptr, [] { return 0; }), std::invalid_argument);
}

// "USER": its NDIM is asked for only once the parameter file has been read,
// so that a bad file ends the run before the question.
TEST(ParameterSets, UserSetReadsItsFileBeforeItsNDIM) {
    const struct {
        const char* file;
        bool asked;
    } cases[] = {{"1 2 3 4 5 6 7 8 9\n-10 11 12 13 0 1\n", true}, {"1 2 3 4 5 6 7 8 9\n10 11 x\n", false}};
    for (const auto& c : cases) {
        std::istringstream text(c.file);
        emass::io::FreeFormReader in(text, "INPUT.KR");
        bool asked = false;
        try {
            const emass::ParameterSet set = emass::chooseParameterSet(emass::kUserSetKey, &in, [&] {
                asked = true;
                return 4;
            });
            EXPECT_EQ(set.label, "USER");
            EXPECT_EQ(set.NDIM, 4);
            EXPECT_EQ(set.params.c1, 9.0);
            EXPECT_EQ(set.params.Xlam0, 13.0);
            EXPECT_EQ(set.params.IMIRR, 1);
        } catch (const emass::ReadError& e) {
            EXPECT_EQ(e.source(), "INPUT.KR");
        }
        EXPECT_EQ(asked, c.asked) << c.file;
    }
}

}  // namespace

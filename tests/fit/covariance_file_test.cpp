// The covariance file of a fit: written and read back exactly, the damage
// the reader refuses, and the variance it propagates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "fit/covariance_file.hpp"

namespace emass::fit {
namespace {

// av, csym and g2 free: a covariance with correlations, values that are not
// short decimals.
CovarianceFile sample() {
    CovarianceFile c;
    // A reader that split the line at blanks would bring this back as "round", so the round trip
    // checks that the whole rest of the line is kept.
    c.details = "round 1/details.txt";  // a blank in the name
    c.reference = "data/mass.mas20";
    c.nuclei = 2457;
    c.weights = "exp:0.5";
    // In doubles this sum is 0.30000000000000004, not 0.3, so text written with too few digits
    // fails the exact comparison.
    c.rmsBefore = 0.1 + 0.2;
    c.rmsAfter = 0.29;
    c.residualVariance = 0.0841;
    // Positions among the nine macroscopic parameters: 0 is av, 3 csym, 7 g2. The values, the
    // errors and both directions of the matrix follow this order.
    c.free = {0, 3, 7};
    c.values = {-15.589460604870863, 29.277431346444324, -0.49371634778690643};
    c.errors = {0.005, 0.04, 0.012};
    // The diagonal holds the squared errors, such as 0.04 * 0.04 = 1.6e-3 for csym. The matrix has
    // to stay symmetric and positive definite, since the reader refuses it otherwise.
    c.covariance = {{2.5e-5, -1.0e-4, 1.5e-5}, {-1.0e-4, 1.6e-3, -1.4e-4}, {1.5e-5, -1.4e-4, 1.44e-4}};
    return c;
}

TEST(CovarianceFile, ReadsBackEveryValueExactly) {
    const CovarianceFile c = sample();
    const std::string text = covarianceText(c);
    const CovarianceFile back = parseCovariance(text, "fit.kr.cov");
    EXPECT_EQ(back.details, c.details);
    EXPECT_EQ(back.reference, c.reference);
    EXPECT_EQ(back.nuclei, c.nuclei);
    EXPECT_EQ(back.weights, c.weights);
    EXPECT_EQ(back.rmsBefore, c.rmsBefore);
    EXPECT_EQ(back.free, c.free);
    EXPECT_EQ(back.values, c.values);
    EXPECT_EQ(back.errors, c.errors);
    EXPECT_EQ(back.covariance, c.covariance);
    // Comparing the rewritten text also reaches rmsAfter and residualVariance, as far as the text
    // holds them; they have no check of their own above.
    EXPECT_EQ(covarianceText(back), text);
    EXPECT_NE(text.find("parameter value error av csym g2\nav -15.589460604870863 "), std::string::npos) << text;
}

TEST(CovarianceFile, PropagatesTheQuadraticForm) {
    const CovarianceFile c = sample();
    // g = (1, 0, 0): the variance of av; g = (1, 1, 0): var av + var csym + 2 cov.
    EXPECT_DOUBLE_EQ(propagatedVariance(c, {1, 0, 0}), 2.5e-5);
    // An off-diagonal element enters twice, once from each side of the diagonal: 2 * -1.0e-4,
    // which gives 1.425e-3 in all.
    EXPECT_DOUBLE_EQ(propagatedVariance(c, {1, 1, 0}), 2.5e-5 + 1.6e-3 - 2.0e-4);
    EXPECT_DOUBLE_EQ(propagatedVariance(c, {0, 0, 2}), 4 * 1.44e-4);
}

TEST(CovarianceFile, RefusesDamage) {
    const std::string good = covarianceText(sample());
    // Changes only the first match, in a copy of the good text. If the pattern is absent, the
    // expectation names it and the replace at npos then throws, so a changed file format cannot
    // leave a case undamaged unnoticed.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // The blank matters: the heading line ends in "g2" and a line break, so this finds the start
    // of the last row. Cutting there leaves two complete rows.
    const std::size_t lastRow = good.rfind("g2 ");
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"empty", "", "fit.kr.cov: is empty, not a covariance file of emass fit"},
        {"a details file", "# emass details 1\n", "line 1: not a covariance file of emass fit"},
        {"a later version", replaced("covariance 1", "covariance 2"), "version \"2\" cannot be read"},
        {"a description missing", replaced("# nuclei 2457\n", ""), "the description of the fit lacks nuclei"},
        {"a description twice", replaced("# nuclei 2457\n", "# nuclei 2457\n# nuclei 2457\n"), "nuclei is given twice"},
        {"an unknown description", replaced("# nuclei", "# nucleus"), "unknown description \"nucleus\""},
        {"a count that is not one", replaced("# nuclei 2457", "# nuclei 2.5"), "nuclei = \"2.5\" is not a count"},
        {"an unknown parameter", replaced("av csym g2\n", "av csym g3\n"), "\"g3\" is not one of the nine parameters"},
        {"a parameter twice", replaced("av csym g2\n", "av csym av\n"), "the parameter av stands twice"},
        {"rows out of order", replaced("\ncsym ", "\nkappa "), "line 13: the row of csym was expected here, not \"kappa\""},
        {"a value missing", replaced(" 0.012 ", " "), "4 values in the row of g2 where there are 5"},
        {"not a number", replaced("-15.589460604870863", "nan"), "\"nan\" in the row of av is not a finite number"},
        {"a row too many", good + "g2 1 1 1 1 1\n", "line 15: a row after the last parameter's"},
        {"a cut row", good.substr(0, good.size() - 1), "line 14: the row is cut"},
        {"a row missing", good.substr(0, lastRow), "ends after 2 of the 3 rows of the parameters"},
        {"not symmetric", replaced("-0.0001 0.0016", "-0.0002 0.0016"), "the covariance is not symmetric"},
        {"not positive definite", replaced("0.000144\n", "-0.000144\n"), "the covariance is not positive definite"},
    };
    for (const auto& c : cases) {
        try {
            parseCovariance(c.text, "fit.kr.cov");
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace emass::fit

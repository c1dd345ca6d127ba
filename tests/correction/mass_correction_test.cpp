// The correction of the masses: the uncertainty of a difference of two
// masses from their joint covariance (checked by sampling the model), the
// correction file (kept whole, refused when damaged or of another set) and
// the training sets it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/emass_file.hpp"
#include "core/errors.hpp"
#include "correction/mass_correction.hpp"

// Checks the correction of masses from a single computed table through to its saved text. Most
// tests start from smallCorrection, a hand-built correction on a fixed patch, and change one
// property of it before predicting, writing or reading; the training tests instead build a result
// table with runFile and pair it with maps of measured masses. The prediction test draws whole
// replicas of the model with a Cholesky factor from LAPACK and compares the spread of the errors
// with the stated variance. The file tests edit the written text and mostly give it a fresh
// digest, so that the reader gets past the digest to the rule under test.
extern "C" void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);

namespace {

using emass::correction::Correction;
using emass::correction::CorrectionModel;
using emass::correction::Hyperparameters;
using emass::correction::TrainingNucleus;

// A patch of 30 nuclei (Z 40..44, N 50..55), Mth 0 and a smooth Mexp.
Correction smallCorrection() {
    Correction c;
    c.setLabel = "KR";
    c.setDigest = "abc";
    c.tableName = "table.dat";
    c.tableDigest = "def";
    c.distanceScale = 0.12;
    c.distanceGrowth = 1.5;
    // The name "all" and the amplitude 0.5 are also searched for as text ("process all 0.5") in
    // the file test, so changing either here means changing the edit there.
    c.processes.push_back({"all", Hyperparameters{0.5, 2.0, 3.0, 0.15}, -12.5});
    // Other tests rely on the edges of this patch: N ends at 55, which gives the targets at N 57
    // and 59 their distances 2 and 4, and A runs from 40 + 50 = 90 to 44 + 55 = 99 around the
    // light-mass cut of 97. Mth is 0, so the Mexp of a nucleus is its residual.
    for (long long z = 40; z < 45; ++z) {
        for (long long n = 50; n < 56; ++n) c.nuclei.push_back({z, n, 0.0, 0.3 * std::sin(0.5 * z + 0.2 * n)});
    }
    return c;
}

TEST(MassCorrection, UncertaintyOfADifferenceComesFromTheJointCovariance) {
    // Replicas of the model itself: the training residuals and the true
    // residuals of two nuclei beyond the patch (N 57 and 59, so S2n of the
    // second) drawn jointly from the prior, the distance term included; the
    // spread of the error of the predicted difference is the variance the
    // model states, var_a + var_b - 2 cov_ab, not var_a + var_b.
    Correction c = smallCorrection();
    const Hyperparameters& h = c.processes[0].h;
    const std::vector<std::pair<long long, long long>> targets = {{42, 59}, {42, 57}};
    const CorrectionModel model(c);
    // The second argument lists pairs of indices into targets; pairCovariance has one entry for
    // each pair, here that of the nuclei at N 59 and N 57.
    const auto p = model.predict(targets, {{0, 1}});
    const double stated = p.variance[0] + p.variance[1] - 2.0 * p.pairCovariance[0];
    const double independent = p.variance[0] + p.variance[1];
    // Without a strong correlation the two formulas would nearly agree and the sampling below
    // could not tell them apart, so the test stops here if the gap closes.
    ASSERT_LT(stated, 0.7 * independent);  // the nuclei are strongly correlated

    // Rows 0 to n - 1 of the joint covariance are the training nuclei and rows n and n + 1 the two
    // targets, in the order of targets; the index i - n below depends on this.
    const std::size_t n = c.nuclei.size(), m = n + 2;
    std::vector<emass::correction::Point> all;
    for (const TrainingNucleus& t : c.nuclei) all.push_back({double(t.Z), double(t.N)});
    for (const auto& [z, nn] : targets) all.push_back({double(z), double(nn)});
    const double g[2] = {p.distance[0], p.distance[1]};
    // Four steps in N from the patch's edge at 55 to 59, and two to 57.
    ASSERT_DOUBLE_EQ(g[0], 4.0);
    ASSERT_DOUBLE_EQ(g[1], 2.0);
    std::vector<double> k(m * m);
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t i = 0; i < m; ++i) {
            double v = emass::correction::kernel(h, all[i], all[j]);
            // Only pairs of targets get this term. On the diagonal the exponential is 1: for g = 4
            // it adds 0.12^2 * 4^1.5 = 0.0144 * 8 = 0.1152, and for g = 2 about 0.0407.
            if (i >= n && j >= n) {
                // The extrapolation term: sd^2 (g_a g_b)^(a/2) exp(-d^2 / (2 L^2)).
                const double dz = all[i].Z - all[j].Z, dn = all[i].N - all[j].N;
                const double L = emass::correction::kExtrapolationLength;
                v += c.distanceScale * c.distanceScale * std::pow(g[i - n] * g[j - n], 0.5 * c.distanceGrowth) *
                     std::exp(-(dz * dz + dn * dn) / (2.0 * L * L));
            }
            // The targets get the noise as well as the training nuclei, so the sampled error is
            // that of a noisy value and the stated variance has to include the noise too.
            if (i == j) v += h.noise * h.noise;
            k[j * m + i] = v;
        }
    }
    const int im = static_cast<int>(m);
    int info = 0;
    // LAPACK stores by columns, so k[j * m + i] is row i, column j. The call overwrites the lower
    // triangle with the factor L and leaves the covariance in the upper one. The last argument is
    // the length of the string "L", which Fortran passes by value at the end.
    dpotrf_("L", &im, k.data(), &im, &info, 1);
    ASSERT_EQ(info, 0);
    std::mt19937 random(17);
    std::normal_distribution<double> normal;
    const int replicas = 4000;
    double sum = 0.0, squares = 0.0;
    std::vector<double> z(m), draw(m);
    for (int r = 0; r < replicas; ++r) {
        for (double& v : z) v = normal(random);
        // With z independent standard normals, L z has the covariance L L^T, the matrix built
        // above. The sum has to stop at j = i, since the entries beyond still hold covariances and
        // not zeros.
        for (std::size_t i = 0; i < m; ++i) {
            draw[i] = 0.0;
            for (std::size_t j = 0; j <= i; ++j) draw[i] += k[j * m + i] * z[j];
        }
        // Only the training masses change; the hyperparameters stay as they are, so the model
        // conditions on each draw with the parameters that generated it and no error of a fit
        // enters the spread.
        Correction replica = c;
        for (std::size_t i = 0; i < n; ++i) replica.nuclei[i].Mexp = draw[i];
        const auto q = CorrectionModel(replica).predict(targets);
        // The true difference less the predicted one. The part of the residual the two nuclei
        // share cancels here, which is why their covariance lowers the variance.
        const double error = (draw[n] - draw[n + 1]) - (q.mean[0] - q.mean[1]);
        sum += error;
        squares += error * error;
    }
    // The mean square less the square of the mean. The tolerance of 0.09 is about four of the
    // standard errors given below, and the generator's fixed seed repeats the same draws with the
    // same standard library.
    const double mean = sum / replicas, variance = squares / replicas - mean * mean;
    // A variance estimated from R draws has a relative standard error sqrt(2 / R) (2.2 %).
    EXPECT_NEAR(variance / stated, 1.0, 0.09) << "sampled " << variance << ", stated " << stated;
    // The sampled spread must also contradict the sum of the two variances; otherwise the
    // agreement above would not show that the covariance is needed.
    EXPECT_GT(std::fabs(variance / independent - 1.0), 0.3);
}

TEST(MassCorrection, LightNucleiOffTheTrainingSetKeepAFactorOfTheMean) {
    Correction full = smallCorrection();
    Correction light = full;
    light.lightMassCut = 97.0;  // the patch's A runs from 90 to 99
    light.lightMeanFactor = 0.5;
    // Trained (40, 50); off the set below the cut (39, 52), (45, 51); above it (45, 53).
    const std::vector<std::pair<long long, long long>> at = {{40, 50}, {39, 52}, {45, 51}, {45, 53}};
    // The four A are 90, 91, 96 and 98. The first is below the cut but trained, so its mean is
    // kept in full; the middle two are halved; the last is above the cut. The variances stay the
    // same for all four.
    const CorrectionModel::Prediction a = CorrectionModel(full).predict(at);
    const CorrectionModel::Prediction b = CorrectionModel(light).predict(at);
    EXPECT_EQ(b.mean[0], a.mean[0]);
    EXPECT_DOUBLE_EQ(b.mean[1], 0.5 * a.mean[1]);
    EXPECT_DOUBLE_EQ(b.mean[2], 0.5 * a.mean[2]);
    EXPECT_EQ(b.mean[3], a.mean[3]);
    EXPECT_EQ(b.variance, a.variance);
}

TEST(MassCorrection, FileIsKeptWholeAndRefusedWhenDamaged) {
    Correction c = smallCorrection();
    // Values away from the neutral ones (exponents 0, share 0, factor 1), so that a field lost in
    // writing or reading cannot pass for one that was kept.
    c.processes[0].h.massExponent = 0.3;
    c.processes[0].h.noiseExponent = -0.45;
    c.processes[0].h.parityShare = 0.6;
    c.lightMassCut = 60.0;
    c.lightMeanFactor = 0.5;
    const std::string text = emass::correction::correctionText(c);
    const Correction back = emass::correction::readCorrection(text, "c.corr");
    // Writing the text again compares every field the format holds at once; the checks after it
    // compare single values exactly, so the numbers must be written with enough digits to come
    // back unchanged.
    EXPECT_EQ(emass::correction::correctionText(back), text);
    EXPECT_EQ(back.nuclei.size(), c.nuclei.size());
    EXPECT_EQ(back.processes[0].h.lengthN, c.processes[0].h.lengthN);
    EXPECT_EQ(back.nuclei[7].Mexp, c.nuclei[7].Mexp);
    EXPECT_EQ(back.processes[0].h.massExponent, c.processes[0].h.massExponent);
    EXPECT_EQ(back.processes[0].h.noiseExponent, c.processes[0].h.noiseExponent);
    EXPECT_EQ(back.distanceGrowth, 1.5);
    EXPECT_EQ(back.processes[0].h.parityShare, 0.6);

    // A file of version 1 (written before the exponents) is a stationary
    // process: read with p = q = 0; a version-2 line without them is refused.
    // Neither version has the line of the light nuclei: their mean is kept.
    {
        Correction stationary = c;
        // An old process line cannot carry these three values, so they are set to zero before
        // writing; the text read back can then equal that of this object.
        stationary.processes[0].h.massExponent = stationary.processes[0].h.noiseExponent = 0.0;
        stationary.processes[0].h.parityShare = 0.0;
        std::string old = emass::correction::correctionText(stationary);
        // The search runs from the end because the "set-digest" line near the top also contains
        // "digest ".
        old = old.substr(0, old.rfind("digest "));
        for (const char* key : {"light-mean ", "distance-growth "}) {
            const std::size_t line = old.find(key);
            // The count includes the newline, so no blank line is left behind.
            old.erase(line, old.find('\n', line) + 1 - line);
        }
        // Set only after the text was written: these are the values the reader has to fill in for
        // the two erased lines, and stationary becomes the expected result for v1.
        stationary.lightMassCut = 0.0;
        stationary.lightMeanFactor = 1.0;
        stationary.distanceGrowth = 1.0;
        old.replace(0, old.find('\n'), "emass correction 1");
        const std::size_t line = old.find("process all");
        const std::size_t end = old.find('\n', line);
        std::string process = old.substr(line, end - line);
        // Each pass drops the last field of the process line: the share and then the two
        // exponents.
        for (int k = 0; k < 3; ++k) process = process.substr(0, process.rfind(' '));
        old.replace(line, end - line, process);
        // The digest covers everything before its own line, the preceding newline included; the
        // right-hand side is evaluated before the text is appended.
        old += "digest " + emass::correction::textDigest(old) + "\n";
        const Correction v1 = emass::correction::readCorrection(old, "v1.corr");
        EXPECT_EQ(v1.processes[0].h.massExponent, 0.0);
        EXPECT_EQ(v1.processes[0].h.noiseExponent, 0.0);
        EXPECT_EQ(v1.lightMeanFactor, 1.0);
        EXPECT_EQ(v1.distanceGrowth, 1.0);
        EXPECT_EQ(emass::correction::correctionText(v1), emass::correction::correctionText(stationary));
        std::string cut = old.substr(0, old.rfind("digest "));
        // The same short process line under a version 2 header. With the digest renewed, a
        // mismatch there cannot be the cause of the refusal.
        cut.replace(0, cut.find('\n'), "emass correction 2");
        cut += "digest " + emass::correction::textDigest(cut) + "\n";
        EXPECT_THROW(emass::correction::readCorrection(cut, "cut.corr"), emass::ReadError);
    }

    struct Case {
        std::string text, message;
    };
    std::string edited = text;
    // "process all " has 12 characters, so this turns the amplitude 0.5 into 6.5: still a valid
    // number, which only the digest can reveal as changed.
    edited[edited.find("process all 0.5") + 12] = '6';
    const std::string body = text.substr(0, text.rfind("digest "));
    // A light-mean factor above 1, with a digest that matches.
    std::string stronger = body;
    {
        const std::size_t at = stronger.find("light-mean ");
        const std::size_t end = stronger.find('\n', at);
        stronger.replace(at, end - at, "light-mean 60 1.5");
        stronger += "digest " + emass::correction::textDigest(stronger) + "\n";
    }
    // Version 3 (before the growth exponent): read with the exponent 1; a
    // version-4 file without the line is refused, and so is an exponent out
    // of its range.
    {
        std::string v3 = body;
        const std::size_t line = v3.find("distance-growth ");
        v3.erase(line, v3.find('\n', line) + 1 - line);
        const std::size_t process = v3.find("process all");
        const std::size_t end = v3.find('\n', process);
        // Removes the last space of the process line and the field after it, and keeps the
        // newline.
        v3.erase(v3.rfind(' ', end), end - v3.rfind(' ', end));  // the share
        // Copied before the header is replaced, so cut still claims the version that
        // correctionText writes, for which the missing line is an error and not a default.
        std::string cut = v3;
        cut += "digest " + emass::correction::textDigest(cut) + "\n";
        EXPECT_THROW(emass::correction::readCorrection(cut, "cut.corr"), emass::ReadError);
        v3.replace(0, v3.find('\n'), "emass correction 3");
        v3 += "digest " + emass::correction::textDigest(v3) + "\n";
        const Correction read = emass::correction::readCorrection(v3, "v3.corr");
        // The default 1, not the 1.5 of the correction the text came from; the factor of the light
        // nuclei stays 0.5 because its line was left in.
        EXPECT_EQ(read.distanceGrowth, 1.0);
        EXPECT_EQ(read.processes[0].h.parityShare, 0.0);
        EXPECT_EQ(read.lightMeanFactor, 0.5);
    }
    std::string steep = body;
    {
        const std::size_t at = steep.find("distance-growth ");
        steep.replace(at, steep.find('\n', at) - at, "distance-growth 7");
        steep += "digest " + emass::correction::textDigest(steep) + "\n";
    }
    // Each text is paired with a part of the message expected, so that a refusal for another
    // reason fails. In order: empty, one digit edited, cut in half, a digest taken over a
    // shortened body, two values out of range, and a body that ends where its third line should be
    // "set-digest".
    const Case cases[] = {
        {"", "c.corr:1: not a correction file of emass correct"},
        {edited, "the digest does not match the contents"},
        {text.substr(0, text.size() / 2), "the last line is not the digest"},
        {body + "digest " + emass::correction::textDigest(body.substr(0, body.size() - 30) + "\n") + "\n",
         "the digest does not match"},
        {stronger, "the factor of the light nuclei's mean is not between 0 and 1"},
        {steep, "the growth exponent of the distance term is not between 0.5 and 4"},
        // A well-formed digest over a body that is not of the format.
        {"emass correction 1\nset KR\ndigest " + emass::correction::textDigest("emass correction 1\nset KR\n") + "\n",
         "c.corr:3: expected \"set-digest ...\""},
    };
    for (const Case& k : cases) {
        try {
            emass::correction::readCorrection(k.text, "c.corr");
            ADD_FAILURE() << "accepted: " << k.message;
        } catch (const emass::ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
        }
    }
}

// A result table of 15 nuclei (Z 20..22, N 20..24) under a header whose av
// is `av`.
emass::analysis::EmassFile runFile(const std::string& av = "-15.0", const std::string& name = "EMASS.DAT") {
    const std::string header = " KR\n ======\n av\n  " + av +
                               "\n V0\n -46.0\n\n    A,   Z,   Beta2,   Esh,     Eexp,   Eth,   Mexp,   Mth\n\n ======\n";
    const auto row = [](int A, int Z, double Eth) {
        char buf[200];
        // The columns follow the header: A, Z, Beta2, Esh, Eexp, Eth, Mexp, Mth. For Z = 20, N =
        // 20, Eth is -320 and Mth is -320 - 15.649104 + 322.855936 = -12.793168, printed as
        // -12.7932. Eexp and Mexp are 0 in every row; the tests supply measured masses through
        // separate maps.
        std::snprintf(buf, sizeof buf, " %6d%6d%12.4f%12.4f%12.4f%12.4f%12.4f%12.4f\n", A, Z, 0.1, -1.0, 0.0, Eth, 0.0,
                      Eth - 0.7824552 * Z + 8.0713984 * A);
        return std::string(buf);
    };
    std::string rows;
    for (int z = 20; z < 23; ++z) {
        for (int n = 20; n < 25; ++n) rows += row(z + n, z, -8.0 * (z + n));
    }
    return emass::analysis::readEmassFile(header + rows, name);
}

TEST(MassCorrection, RefusesARunOfAnotherSetAndDegenerateTrainingSets) {
    const emass::analysis::EmassFile file = runFile();
    ASSERT_EQ(file.rows.size(), 15u);
    Correction c = smallCorrection();
    c.setDigest = emass::correction::setDigest(file);
    // The patch's nuclei (Z 40 to 44) are not in this table of Z 20 to 22, and the check still has
    // to pass: a training nucleus the table lacks is no conflict.
    EXPECT_NO_THROW(emass::correction::checkBelongs(c, "c.corr", file));
    // Another set: the same rows under a header with another value.
    const auto otherFile = runFile("-15.1", "other/EMASS.DAT");
    EXPECT_THROW(emass::correction::checkBelongs(c, "c.corr", otherFile), emass::ReadError);
    // The same header but a training nucleus with another Mth.
    c.nuclei.push_back({20, 20, 1.0, 2.0});
    EXPECT_THROW(emass::correction::checkBelongs(c, "c.corr", file), emass::ReadError);

    // Expects training on the table with the masses m to fail with a message that contains the
    // given text; acceptance is reported as a failure.
    const auto refused = [&](const emass::analysis::MassExcesses& m, const std::string& message) {
        try {
            emass::correction::trainingNuclei(file, m, "table.dat", emass::correction::Classes::one);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const emass::ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    };
    refused({{{90, 90}, 1.0}}, "no computed nucleus of it has a mass in table.dat");
    emass::analysis::MassExcesses few, chain, flat, good;
    for (int z = 20; z < 23; ++z) {
        for (int n = 20; n < 25; ++n) {
            if (z == 20 && n < 23) few[{z, n}] = 0.1 * n;
            if (z == 21) chain[{z, n}] = 0.1 * n;
            // The formula of the Mth column in runFile plus 0.25, so each residual is 0.25 up to
            // the rounding of the table; the two formulas have to change together.
            flat[{z, n}] = -8.0 * (z + n) - 0.7824552 * z + 8.0713984 * (z + n) + 0.25;
            good[{z, n}] = 0.01 * z * n;
        }
    }
    refused(few, "the training nuclei are 3 in table.dat: at least 10 are needed");
    // Eleven more masses on the chain Z = 21, beyond the computed N of 20 to 24. The map now holds
    // 16, yet the count in the message stays 5, since only computed nuclei can train.
    for (int n = 25; n < 36; ++n) chain[{21, n}] = 0.1 * n;
    refused(chain, "are 5 in table.dat");
    refused(flat, "all have the same residual");
    EXPECT_EQ(emass::correction::trainingNuclei(file, good, "t", emass::correction::Classes::one).size(), 15u);
}

TEST(MassCorrection, ATrainedCorrectionBelongsToItsSetAndTableAndIsScoredOnTheNucleiMeasuredLater) {
    const emass::analysis::EmassFile file = runFile();
    emass::analysis::MassExcesses known, later;
    for (int z = 20; z < 23; ++z) {
        for (int n = 20; n < 25; ++n) {
            const double m = 0.01 * z * n;
            later[{z, n}] = m;
            // Leaves out N 22, 23 and 24 at Z = 22, so 15 - 3 = 12 nuclei train.
            if (!(z == 22 && n > 21)) known[{z, n}] = m;  // three of them measured later
        }
    }
    later[{90, 140}] = 1.0;  // measured, but not computed: never scored
    for (const bool estimates : {false, true}) {
        const Correction c = emass::correction::trainFileCorrection(file, known, "old.dat", "0123",
                                                                    emass::correction::Classes::one, estimates);
        EXPECT_EQ(c.setLabel, "KR");
        EXPECT_EQ(c.setDigest, emass::correction::setDigest(file));
        EXPECT_EQ(c.tableName, "old.dat");
        EXPECT_EQ(c.tableDigest, "0123");
        EXPECT_EQ(c.estimates, estimates);
        EXPECT_EQ(c.nuclei.size(), 12u);
        EXPECT_NO_THROW(emass::correction::checkBelongs(c, "c.corr", file));
        EXPECT_THROW(emass::correction::checkBelongs(c, "c.corr", runFile("-15.1")), emass::ReadError);

        // later holds all 15 computed nuclei and one that is not computed. Taking away the 12
        // trained and the uncomputed one leaves three, expected in order of N.
        const std::vector<TrainingNucleus> scored = emass::correction::laterNuclei(file, later, c.nuclei);
        ASSERT_EQ(scored.size(), 3u);
        for (std::size_t i = 0; i < scored.size(); ++i) {
            EXPECT_EQ(scored[i].Z, 22);
            EXPECT_EQ(scored[i].N, 22 + static_cast<long long>(i));
            // Exact equality holds because the product is formed in the same order as when the map
            // was filled, 0.01 * Z first and then N.
            EXPECT_EQ(scored[i].Mexp, 0.01 * 22 * static_cast<double>(scored[i].N));
        }
    }
    // The only measured nucleus is not in the table, so nothing is left to train on and the call
    // must throw rather than return an empty correction.
    EXPECT_THROW(emass::correction::trainFileCorrection(file, {{{90, 140}, 1.0}}, "t", "",
                                                        emass::correction::Classes::one, false),
                 emass::ReadError);
}

}  // namespace

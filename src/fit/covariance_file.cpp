/*
 * Turns the covariance of a fit into text, reads it back under strict checks, and propagates it to
 * other quantities. The text is a description, a line of column names and a row per free
 * parameter, and the parser takes it in that order in one pass, with two flags and the number of
 * rows read as its state. Symmetry and positive definiteness need the whole matrix, so they are
 * tested after the last line. The order of `free` rules the rows, the columns and the derivatives
 * given to propagatedVariance.
 */
#include "fit/covariance_file.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>

#include "core/build_info.hpp"
#include "core/errors.hpp"
#include "io/message_text.hpp"
#include "fit/fit_parameters.hpp"
#include "io/text.hpp"

namespace emass::fit {
namespace {

using io::text::full;
using io::text::number;
using io::text::shown;
using io::text::words;

// The writer uses this text whole, while the parser compares its words one by one with literals of
// its own: change both together.
constexpr std::string_view kMagic = "emass fit covariance 1";
// Each must be given exactly once before the column names. A name added here also needs its own
// branch in parseCovariance, where the last else puts the value of any other numeric description
// into residualVariance.
constexpr std::array<std::string_view, 7> kDescriptions = {"details", "reference", "nuclei", "weights",
                                                           "rms_before", "rms_after", "residual_variance"};

// True when the symmetric matrix has a Cholesky factor (GSL's).
bool positiveDefinite(const std::vector<std::vector<double>>& m) {
    // At least 1 when parseCovariance calls, since its column line must name a free parameter.
    const std::size_t n = m.size();
    // The decomposition overwrites its input, so it gets a copy.
    std::unique_ptr<gsl_matrix, decltype(&gsl_matrix_free)> a(gsl_matrix_alloc(n, n), gsl_matrix_free);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) gsl_matrix_set(a.get(), i, j, m[i][j]);
    }
    // GSL's default handler aborts the program on an error, and a matrix that is not positive
    // definite is one. With the handler off it comes back as a status. The handler is global to
    // the process, so it is put back straight after the call.
    gsl_error_handler_t* const previous = gsl_set_error_handler_off();
    // For {{1, 2}, {2, 1}} the second pivot is 1 - 2 * 2 = -3, which has no real square root, so
    // the status is an error.
    const int status = gsl_linalg_cholesky_decomp1(a.get());
    gsl_set_error_handler(previous);
    return status == GSL_SUCCESS;
}

}  // namespace

// Expects `values`, `errors`, `covariance` and each row of `covariance` to be as long as `free`,
// and `free` to hold valid positions in kFitParameterNames.
std::string covarianceText(const CovarianceFile& c) {
    std::string s = "# " + std::string(kMagic) + "\n";
    s += "# version " + std::string(programVersion()) + "\n";
    s += "# commit " + std::string(programCommit()) + "\n";
    // Names on one line each: control characters escaped.
    s += "# details " + io::escapedName(c.details) + "\n";
    s += "# reference " + io::escapedName(c.reference) + "\n";
    s += "# nuclei " + std::to_string(c.nuclei) + "\n";
    s += "# weights " + c.weights + "\n";
    s += "# rms_before " + full(c.rmsBefore) + "\n";
    s += "# rms_after " + full(c.rmsAfter) + "\n";
    s += "# residual_variance " + full(c.residualVariance) + "\n";
    s += "parameter value error";
    for (int k : c.free) (s += ' ') += std::string(kFitParameterNames[static_cast<std::size_t>(k)]);
    s += "\n";
    for (std::size_t a = 0; a < c.free.size(); ++a) {
        s += kFitParameterNames[static_cast<std::size_t>(c.free[a])];
        (s += ' ') += full(c.values[a]);
        (s += ' ') += full(c.errors[a]);
        // Both triangles are written, and the parser compares them with each other.
        for (std::size_t b = 0; b < c.free.size(); ++b) (s += ' ') += full(c.covariance[a][b]);
        s += "\n";
    }
    return s;
}

CovarianceFile parseCovariance(std::string_view content, const std::string& source) {
    CovarianceFile c;
    std::set<std::string_view> seen;
    bool sawMagic = false, sawColumns = false;
    for (const io::text::Line& l : io::text::lines(content)) {
        const std::string_view line = l.text;
        const auto fail = [&](const std::string& message) {
            throw ReadError(source, "line " + std::to_string(l.number) + ": " + message);
        };
        std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;

        if (w.front().front() == '#') {
            if (sawColumns) fail("a description line after the column names");
            // The mark may stand alone or touch the name: "# nuclei 2149" and "#nuclei 2149" both
            // leave the words nuclei and 2149.
            if (w.front() == "#") w.erase(w.begin());
            else w.front().remove_prefix(1);
            if (!sawMagic) {
                // The size is tested first, so a bare "#", which leaves no words, fails here
                // before w[0] is read.
                if (w.size() != 4 || w[0] != "emass" || w[1] != "fit" || w[2] != "covariance") {
                    fail("not a covariance file of emass fit (it starts with \"# " + std::string(kMagic) + "\")");
                }
                if (w[3] != "1") fail("a covariance of version " + shown(w[3]) + " cannot be read (only version 1)");
                sawMagic = true;
                continue;
            }
            if (w.empty()) continue;
            const std::string_view name = w[0];
            // Neither stored nor counted, so these lines may be absent.
            if (name == "version" || name == "commit") continue;  // the build that wrote it: provenance
            bool known = false;
            for (std::string_view d : kDescriptions) known = known || d == name;
            if (!known) fail("unknown description " + shown(name));
            if (!seen.insert(name).second) fail(std::string(name) + " is given twice");
            // The file names keep their blanks: the rest of the line after the name.
            const std::size_t at = line.find(name) + name.size();
            // Only the mark and blanks stand before the name, so the first match is the name
            // itself, even in "# details run/details.txt", where it occurs twice.
            std::string_view rest = line.substr(at);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            if (name == "details") c.details = std::string(rest);
            else if (name == "reference") c.reference = std::string(rest);
            else if (name == "weights") c.weights = std::string(rest);
            else {
                if (w.size() != 2) fail("a description is \"# name value\", not " + shown(line));
                const std::optional<double> v = number(w[1]);
                if (!v) fail(std::string(name) + " = " + shown(w[1]) + " is not a number");
                if (name == "nuclei") {
                    // The upper bound keeps the cast to long long in range; 2149.5 fails the
                    // comparison with its truncation.
                    if (*v < 1 || *v != std::trunc(*v) || *v > 1e12) fail("nuclei = " + shown(w[1]) + " is not a count");
                    c.nuclei = static_cast<long long>(*v);
                } else if (name == "rms_before") c.rmsBefore = *v;
                else if (name == "rms_after") c.rmsAfter = *v;
                else c.residualVariance = *v;
            }
            continue;
        }

        if (!sawMagic) fail("not a covariance file of emass fit (it starts with \"# " + std::string(kMagic) + "\")");
        if (!sawColumns) {
            // Only known names enter `seen`, each once, so equal sizes mean that none is missing.
            if (seen.size() != kDescriptions.size()) {
                std::string missing;
                for (std::size_t i = 0; i < kDescriptions.size(); ++i) {
                    if (!seen.count(kDescriptions[i])) (missing += ' ') += std::string(kDescriptions[i]);
                }
                fail("the description of the fit lacks" + missing);
            }
            // Four words at least: the three fixed names and one free parameter.
            if (w.size() < 4 || w[0] != "parameter" || w[1] != "value" || w[2] != "error") {
                fail("the column names are \"parameter value error\" and the free parameters, not " + shown(line));
            }
            std::set<int> names;
            for (std::size_t k = 3; k < w.size(); ++k) {
                const std::optional<int> index = fitParameterIndex(w[k]);
                if (!index) fail(shown(w[k]) + " is not one of the nine parameters (av as ac csym kappa apair g1 g2 c1)");
                if (!names.insert(*index).second) fail("the parameter " + std::string(w[k]) + " stands twice");
                // The file's own order is kept, and the rows below must follow it; `names` serves
                // only to find repeats.
                c.free.push_back(*index);
            }
            sawColumns = true;
            continue;
        }

        const std::size_t n = c.free.size();
        // The number of values read so far is also the index of the next row. This test must come
        // before the lookup below, which would otherwise read past the end of `free`.
        if (c.values.size() == n) fail("a row after the last parameter's");
        // A number cut short can still be a number, as 0.0051 cut to 0.00, so the missing line end
        // is what gives it away.
        if (!l.ended) fail("the row is cut (the file ends inside it)");
        const std::string_view expected = kFitParameterNames[static_cast<std::size_t>(c.free[c.values.size()])];
        if (w[0] != expected) fail("the row of " + std::string(expected) + " was expected here, not " + shown(w[0]));
        // The name, the value, the error and n covariances: 5 words with two free parameters. The
        // message leaves the name out of both counts.
        if (w.size() != n + 3) {
            fail(std::to_string(w.size() - 1) + " values in the row of " + std::string(expected) + " where there are " +
                 std::to_string(n + 2));
        }
        std::vector<double> v;
        for (std::size_t k = 1; k < w.size(); ++k) {
            const std::optional<double> x = number(w[k]);
            if (!x) fail(shown(w[k]) + " in the row of " + std::string(expected) + " is not a finite number");
            v.push_back(*x);
        }
        if (v[1] < 0.0) {
            fail("the error of " + std::string(expected) + " is " + full(v[1]) + ": a standard error is 0 or more");
        }
        // Stored only once the whole row has passed, so the three lists stay equally long.
        c.values.push_back(v[0]);
        c.errors.push_back(v[1]);
        c.covariance.emplace_back(v.begin() + 2, v.end());
    }
    // Only input without any words gets here with sawMagic unset: the first line that has words
    // either sets it or throws.
    if (!sawMagic) throw ReadError(source, "is empty, not a covariance file of emass fit");
    if (!sawColumns) throw ReadError(source, "ends before its column names");
    const std::size_t n = c.free.size();
    if (c.values.size() != n) {
        throw ReadError(source, "ends after " + std::to_string(c.values.size()) + " of the " + std::to_string(n) +
                                    " rows of the parameters (a cut file)");
    }
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < a; ++b) {
            const double x = c.covariance[a][b], y = c.covariance[b][a];
            // The tolerance is relative to the larger entry. For 2e-05 and 2.00000000001e-05 the
            // difference of 1e-16 exceeds the limit of about 2e-17, so the pair is refused. Two
            // zeros pass, but zero against any other value does not.
            if (std::abs(x - y) > 1e-12 * std::max(std::abs(x), std::abs(y))) {
                throw ReadError(source, "the covariance is not symmetric: " + full(x) + " and " + full(y) +
                                            " for " + std::string(kFitParameterNames[c.free[a]]) + " and " +
                                            std::string(kFitParameterNames[c.free[b]]));
            }
        }
    }
    // Comes after the symmetry test because the decomposition reads only the diagonal and the
    // lower triangle.
    if (!positiveDefinite(c.covariance)) throw ReadError(source, "the covariance is not positive definite");
    return c;
}

CovarianceFile readCovarianceFile(const std::string& path) {
    return parseCovariance(io::text::wholeFile(path, "the covariance file"), path);
}

// `g` needs an entry for each free parameter. The sum runs over both triangles, so a covariance
// between two parameters counts twice: C = {{4, 1}, {1, 9}} and g = {1, 2} give 4 + 2 + 2 + 36 =
// 44. The standard error is the square root of the result.
double propagatedVariance(const CovarianceFile& c, const std::vector<double>& g) {
    double sum = 0.0;
    for (std::size_t a = 0; a < c.free.size(); ++a) {
        for (std::size_t b = 0; b < c.free.size(); ++b) sum += g[a] * c.covariance[a][b] * g[b];
    }
    return sum;
}

}  // namespace emass::fit

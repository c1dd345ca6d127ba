/*
 * Stores a trained correction as lines of text closed by a digest, reads such text back, and
 * checks that a correction fits a result file. The lines have a fixed order, and the reader walks
 * them with a single cursor that also supplies the line number of its errors. The version on the
 * first line decides which later fields are expected. Reading checks the version, then the digest,
 * then the fields; whether the correction matches a given run is a separate check made on the
 * result.
 */
#include "correction/correction_file.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "analysis/derived_quantities.hpp"
#include "core/errors.hpp"
#include "io/text.hpp"

namespace emass::correction {
namespace {

using analysis::EmassFile;
using analysis::EmassRow;
using ZN = std::pair<long long, long long>;

// The text is whatever io::text::full gives; number() in readCorrection parses it with strtod,
// which accepts decimal and hexadecimal forms.
std::string hex(double v) { return io::text::full(v); }

}  // namespace

// Used both for the seal of the file and for the set's identity, so a change of the hash makes
// existing correction files unreadable.
std::string textDigest(const std::string& text) { return io::text::sha256Hex(text); }

// Covers the label as well as the header. The newline between them keeps "ab" + "c" and "a" + "bc"
// from giving the same digest.
std::string setDigest(const EmassFile& file) { return textDigest(file.setLabel + "\n" + file.header); }

// Writes in the order in which readCorrection asks for the lines; a line added, moved or renamed
// here needs the same change there and a new version number.
std::string correctionText(const Correction& c) {
    std::ostringstream s;
    // Version 2: the process lines end with the exponents of the amplitude's
    // and the noise's scales with A. Version 3: a line "light-mean CUT
    // FACTOR" after the distance scale. Version 4: a line "distance-growth
    // A" after the distance scale (before it, the exponent was 1), and the
    // process lines end with the share of the noise within a parity class
    // (before it, 0).
    s << "emass correction 4\n"
      << "set " << c.setLabel << '\n'
      << "set-digest " << c.setDigest << '\n'
      << "table " << c.tableName << '\n'
      << "table-digest " << c.tableDigest << '\n'
      << "estimates " << (c.estimates ? 1 : 0) << '\n'
      << "classes " << classesName(c.classes) << '\n'
      << "distance-scale " << hex(c.distanceScale) << '\n'
      << "distance-growth " << hex(c.distanceGrowth) << '\n'
      << "light-mean " << hex(c.lightMassCut) << ' ' << hex(c.lightMeanFactor) << '\n';
    // A name and eight numbers. The fields that came with later versions stand at the end, so the
    // reader can stop earlier on an older line.
    for (const ProcessFit& p : c.processes) {
        s << "process " << p.name << ' ' << hex(p.h.amplitude) << ' ' << hex(p.h.lengthZ) << ' ' << hex(p.h.lengthN)
          << ' ' << hex(p.h.noise) << ' ' << hex(p.logMarginalLikelihood) << ' ' << hex(p.h.massExponent) << ' '
          << hex(p.h.noiseExponent) << ' ' << hex(p.h.parityShare) << '\n';
    }
    // The reader takes only the count from this line; the words in brackets are for people.
    s << "nuclei " << c.nuclei.size() << " (Z N Mth Mexp)\n";
    for (const TrainingNucleus& t : c.nuclei) s << t.Z << ' ' << t.N << ' ' << hex(t.Mth) << ' ' << hex(t.Mexp) << '\n';
    const std::string body = s.str();
    // The digest covers everything before its own line, including the newline that ends the last
    // nucleus.
    return body + "digest " + textDigest(body) + '\n';
}

// Returns a correction only when the whole text has passed; otherwise throws ReadError with the
// name and line.
Correction readCorrection(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    // Zero-based index of the current line; fail adds 1, so it has to stay on a line until the
    // checks of that line are done.
    std::size_t at = 0;
    const auto fail = [&](const std::string& why) -> ReadError {
        return ReadError(name + ":" + std::to_string(at + 1), why);
    };
    // Returns what follows the key but does not advance the cursor: the caller does that after
    // checking the value, so that an error names the right line.
    const auto next = [&](const std::string& key) -> std::string {
        if (at >= lines.size()) throw fail("the file ends before \"" + key + "\": not a whole correction file");
        const std::string& line = lines[at];
        // The space belongs to the match, so "set" does not accept "set-digest"; a key with
        // nothing after it is refused too.
        if (line.rfind(key + " ", 0) != 0 || line.size() == key.size() + 1) {
            throw fail("expected \"" + key + " ...\", found \"" + line.substr(0, 60) + "\"");
        }
        return line.substr(key.size() + 1);
    };
    const auto number = [&](std::istringstream& in, const char* what) {
        std::string word;
        in >> word;
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        // The empty word needs its own test: strtod stops at once on the terminating zero, which
        // would look like a complete number.
        if (word.empty() || *end != '\0' || !std::isfinite(v)) {
            throw fail(std::string("the ") + what + " is not a number: \"" + word + "\"");
        }
        return v;
    };
    // Version 1 (before the exponents: a stationary process, p = q = 0) is
    // read as it was written.
    // Version 2 (before the light nuclei apart) is read with the full mean
    // everywhere.
    // Version 3 (before the growth exponent of the distance term) is read
    // with the exponent 1.
    int version = 0;
    // The whole first line must match, so trailing characters, a carriage return included, leave
    // the version at 0.
    for (int v = 1; v <= 4; ++v) {
        if (!lines.empty() && lines[0] == "emass correction " + std::to_string(v)) version = v;
    }
    if (version == 0) {
        throw ReadError(name + ":1", "not a correction file of emass correct (no line \"emass correction N\", "
                                     "N from 1 to 4)");
    }
    // Fields an older version lacks are not read and keep the values Correction and ProcessFit
    // start with.
    const bool withExponent = version >= 2;
    const bool withLight = version >= 3;
    const bool withGrowth = version >= 4;
    // The digest first: a damaged file is named as such before its fields.
    std::size_t last = lines.size();
    while (last > 0 && lines[last - 1].empty()) --last;
    if (last < 2 || lines[last - 1].rfind("digest ", 0) != 0) {
        at = last ? last - 1 : 0;
        throw fail("the last line is not the digest: the file is cut short or damaged");
    }
    // Length of the text before the digest line, one newline counted per line: lines of 18 and 5
    // characters give 19 + 6 = 25.
    std::size_t bodyEnd = 0;
    for (std::size_t i = 0; i + 1 < last; ++i) bodyEnd += lines[i].size() + 1;
    // Position 7 is the first character after "digest ".
    if (textDigest(text.substr(0, bodyEnd)) != lines[last - 1].substr(7)) {
        at = last - 1;
        throw fail("the digest does not match the contents: the file is damaged or was edited");
    }
    Correction c;
    at = 1;
    c.setLabel = next("set");
    ++at;
    c.setDigest = next("set-digest");
    ++at;
    c.tableName = next("table");
    ++at;
    c.tableDigest = next("table-digest");
    ++at;
    const std::string est = next("estimates");
    if (est != "0" && est != "1") throw fail("estimates is 0 or 1, not \"" + est + "\"");
    c.estimates = est == "1";
    ++at;
    const std::string cls = next("classes");
    if (cls == "one") c.classes = Classes::one;
    else if (cls == "parity") c.classes = Classes::parity;
    else throw fail("classes is one or parity, not \"" + cls + "\"");
    ++at;
    {
        std::istringstream in(next("distance-scale"));
        c.distanceScale = number(in, "distance scale");
        // Zero is accepted; only a negative scale is refused.
        if (c.distanceScale < 0.0) throw fail("the distance scale is negative");
    }
    ++at;
    if (withGrowth) {
        std::istringstream in(next("distance-growth"));
        c.distanceGrowth = number(in, "growth exponent of the distance term");
        std::string rest;
        if (in >> rest) throw fail("more than one value on the line distance-growth");
        // Both bounds are allowed, so the exponent 1 that stands for older versions lies inside
        // the range.
        if (c.distanceGrowth < 0.5 || c.distanceGrowth > 4.0) {
            throw fail("the growth exponent of the distance term is not between 0.5 and 4");
        }
        ++at;
    }
    if (withLight) {
        std::istringstream in(next("light-mean"));
        c.lightMassCut = number(in, "mass number of the light nuclei");
        c.lightMeanFactor = number(in, "factor of the light nuclei's mean");
        std::string rest;
        if (in >> rest) throw fail("more than two values on the line light-mean");
        if (c.lightMassCut < 0.0) throw fail("the mass number of the light nuclei is negative");
        if (c.lightMeanFactor < 0.0 || c.lightMeanFactor > 1.0) {
            throw fail("the factor of the light nuclei's mean is not between 0 and 1");
        }
        ++at;
    }
    // The number and the names of the processes follow from the classes read above, so the classes
    // line must come first, and the processes must stand in the order processName gives.
    for (std::size_t k = 0; k < processCount(c.classes); ++k, ++at) {
        std::istringstream in(next("process"));
        ProcessFit p;
        in >> p.name;
        const std::string expected = processName(c.classes, k);
        if (p.name != expected) throw fail("expected the process " + expected + ", found \"" + p.name + "\"");
        p.h.amplitude = number(in, "amplitude");
        p.h.lengthZ = number(in, "length in Z");
        p.h.lengthN = number(in, "length in N");
        p.h.noise = number(in, "noise");
        p.logMarginalLikelihood = number(in, "log marginal likelihood");
        if (withExponent) {
            p.h.massExponent = number(in, "exponent of the amplitude");
            p.h.noiseExponent = number(in, "exponent of the noise");
        }
        if (withGrowth) {
            p.h.parityShare = number(in, "share of the noise within a parity class");
            // Zero is allowed, 1 is not.
            if (!(p.h.parityShare >= 0.0 && p.h.parityShare < 1.0)) {
                throw fail("the share of the noise within a parity class of the process " + p.name +
                           " is not in [0, 1)");
            }
        }
        std::string rest;
        if (in >> rest) throw fail("more values than a process has on the line of the process " + p.name);
        // Only these four must be positive; the exponents and the log marginal likelihood may be
        // any finite number.
        for (const double v : {p.h.amplitude, p.h.lengthZ, p.h.lengthN, p.h.noise}) {
            if (!(v > 0.0)) throw fail("a hyperparameter of the process " + p.name + " is not positive");
        }
        c.processes.push_back(p);
    }
    std::size_t count = 0;
    {
        std::istringstream in(next("nuclei"));
        const double n = number(in, "count of nuclei");
        // Tested while still a double: 250.5 fails the floor test, and the upper limit keeps the
        // cast and the sum below from overflowing.
        if (n < 1 || n != std::floor(n) || n > 1e6) throw fail("the count of nuclei is not a positive whole number");
        count = static_cast<std::size_t>(n);
    }
    ++at;
    // The nuclei must fill the space up to the digest exactly. With the first nucleus at index 13
    // and 3 announced, indices 13 to 15 are nuclei, 16 is the digest and last must be 17. This
    // also keeps lines[at] in range in the loop below.
    if (at + count + 1 != last) {
        throw fail("the file holds " + std::to_string(last >= at + 1 ? last - at - 1 : 0) + " nuclei, not the " +
                   std::to_string(count) + " it announces");
    }
    std::set<ZN> seen;
    for (std::size_t i = 0; i < count; ++i, ++at) {
        std::istringstream in(lines[at]);
        TrainingNucleus t;
        // The two initialisers run from left to right, so Z takes the first word of the line and N
        // the second.
        const double z = number(in, "Z"), n = number(in, "N");
        t.Mth = number(in, "Mth");
        t.Mexp = number(in, "Mexp");
        std::string rest;
        if (in >> rest) throw fail("more than four values on a line of a nucleus");
        if (z != std::floor(z) || n != std::floor(n) || z < 0 || n < 0) throw fail("Z and N are whole numbers");
        t.Z = static_cast<long long>(z);
        t.N = static_cast<long long>(n);
        if (!seen.insert({t.Z, t.N}).second) throw fail("the nucleus Z " + std::to_string(t.Z) + " N " +
                                                        std::to_string(t.N) + " stands twice");
        c.nuclei.push_back(t);
    }
    return c;
}

// Works in two steps: the digest shows whether label and header agree, then the theory masses show
// whether the rows come from the same calculation, which equal headers alone do not prove. Returns
// silently on success and throws ReadError otherwise.
void checkBelongs(const Correction& c, const std::string& correctionName, const EmassFile& file) {
    if (c.setDigest != setDigest(file)) {
        throw ReadError(correctionName, "was trained on the set " + c.setLabel + " of another run, not on the set " +
                                            file.setLabel + " of " + file.name +
                                            " (the set's header differs): refused");
    }
    std::map<ZN, double> mth;
    for (const EmassRow& r : file.rows) {
        // emplace keeps the first computed row of a repeated nucleus, the same choice
        // correctedTable makes.
        if (r.computed()) mth.emplace(ZN{r.Z, r.N()}, analysis::theoryMassExcess(r));
    }
    for (const TrainingNucleus& t : c.nuclei) {
        const auto it = mth.find({t.Z, t.N});
        // Training nuclei that the file did not compute are passed over. The tolerance grows with
        // the mass: for Mth = -80 MeV it is 1e-9 * 81 = 8.1e-8 MeV, and the added 1 keeps it above
        // zero when Mth is near 0.
        if (it != mth.end() && std::fabs(it->second - t.Mth) > 1e-9 * (1.0 + std::fabs(t.Mth))) {
            throw ReadError(correctionName, "its nucleus Z " + std::to_string(t.Z) + " N " + std::to_string(t.N) +
                                                " was trained with Mth " + hex(t.Mth) + " but " + file.name +
                                                " has " + hex(it->second) + ": not the same calculation, refused");
        }
    }
}

}  // namespace emass::correction

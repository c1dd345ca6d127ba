// The record writers name the fields they fill with asterisks, the notes
// name the file, the nucleus and the column, and a sound record is passed
// over in silence.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/model_parameters.hpp"
#include "program/field_overflow.hpp"
#include "program/result_records.hpp"
#include "program/surface_scan.hpp"

namespace {

std::vector<std::string> namesOf(const emass::Record& r) {
    std::vector<std::string> names;
    for (const emass::io::FieldFormat& f : r.overflowed) {
        names.push_back(std::string(f.name) + "/" + std::to_string(f.width));
    }
    return names;
}

// Each field written as asterisks is named, the others are not; the text is
// that of the record (the asterisks stand in it).
TEST(FieldOverflow, WritersNameEveryFieldOfAsterisks) {
    emass::ShapeVector shape{};
    shape[0] = 0.25;
    emass::ShapeVector big{};
    big[2] = 1e6;
    emass::ShapeVector huger{};
    huger[2] = 1e8;
    emass::ModelParameters p{};
    p.R0 = 1.2;
    p.A0 = 0.7;
    emass::ModelParameters huge = p;
    huge.ZCOUL = 1e7;
    huge.av = -1e6;
    huge.IMIRR = 1234567;
    const emass::SurfaceGridPoint point{0.1, 0.02};
    const struct {
        const char* what;
        emass::Record record;
        std::vector<std::string> named;
    } cases[] = {
        {"a sound header", emass::parameterHeader("KR", p), {}},
        {"a sound row", emass::resultRow(2, 16, 8, shape, -1.5, -127.6, -126.9, -4.7, -4.0), {}},
        {"a sound grid row", emass::surfaceRow(point, {-120.5, -1.2}), {}},
        {"a sound summary", emass::nucleusSummary(2, -126.9, -127.6, -1.5, shape), {}},
        {"mass excesses of 1e30", emass::resultRow(2, 16, 8, shape, -1.5, 1e30, -126.9, 1e30, -4.0),
         {"Eexp/12", "Mexp/12"}},
        {"a shape coefficient of NDIM 4 and Mth", emass::resultRow(4, 16, 8, huger, -1.5, 0, -126.9, 0, -2e10),
         {"Beta4/12", "Mth/12"}},
        {"huge av, ZCOUL and IMIRR", emass::parameterHeader("USER", huge), {"av/9", "ZCOUL/6", "IMIRR/6"}},
        {"huge grid energies", emass::surfaceRow(point, {-3e9, 2e9}), {"ENERGY/15", "ESH/15"}},
        {"a huge Eth and beta6 in the summary", emass::nucleusSummary(3, -1e12, -127.6, -1.5, big),
         {"Eth/12", "Beta6/8"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(c.record), c.named) << c.what;
        const std::size_t stars = c.record.text.find('*');
        EXPECT_EQ(stars != std::string::npos, !c.named.empty()) << c.what;
    }
}

TEST(FieldOverflow, NotesNameFileNucleusAndColumnOncePerNucleus) {
    const emass::SurfaceGridPoint point{0.1, 0.02};
    const emass::Record spoiled = emass::surfaceRow(point, {-3e9, 1.0});
    const std::string where = "PES.DAT: the surface of A = 17, Z = 8";
    EXPECT_EQ(emass::overflowNotes(where, spoiled),
              "emass: PES.DAT: the surface of A = 17, Z = 8: ENERGY does not fit its 15 columns and is written as "
              "asterisks\n");
    EXPECT_EQ(emass::overflowNotes(where, emass::surfaceRow(point, {-3.0, 1.0})), "");

    // Three spoiled grid rows of one nucleus: one note; the next nucleus is
    // named again.
    std::ostringstream errors;
    emass::OverflowNotes notes(errors);
    for (int k = 0; k < 3; ++k) notes.write(emass::overflowNotes(where, spoiled));
    notes.nucleusEnds();
    notes.write(emass::overflowNotes(where, spoiled));
    const std::string once = emass::overflowNotes(where, spoiled);
    EXPECT_EQ(errors.str(), once + once);
}

}  // namespace

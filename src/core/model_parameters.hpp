#pragma once
// The fifteen values of a parameter set and the one list of them that every
// reader, writer, comparison and message packing goes through.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/aggregate_members.hpp"

namespace emass {

// The fifteen values of a parameter set; read-only after the dialogue.
struct ModelParameters {
    double av = 0, as = 0, ac = 0, csym = 0, kappa = 0, apair = 0, g1 = 0, g2 = 0, c1 = 0;
    double V0 = 0, R0 = 0, A0 = 0, Xlam0 = 0, ZCOUL = 0;
    int IMIRR = 0;
};

// What a parameter belongs to. The macroscopic nine are the first line of
// INPUT.KR and of the EMASS.DAT header, and the ones a fit may vary; the
// others are the second line. The shell corrections depend on the
// Woods-Saxon four and on IMIRR alone.
enum class ParameterGroup {
    Macroscopic,  // av ... c1: the liquid-drop terms
    WoodsSaxon,   // V0, R0, A0, Xlam0: depth, radius, diffuseness, spin-orbit strength
    Coulomb,      // ZCOUL: the charge of the Coulomb exchange correction
    Mirror,       // IMIRR: 1 adds the mirror nucleus
};

// One parameter: its name (as in INPUT.KR, the EMASS.DAT header, the details
// file and the settings file), its member (a real or the integer IMIRR) and
// its group.
struct ParameterField {
    std::string_view name;
    ParameterGroup group;
    double ModelParameters::* real = nullptr;
    int ModelParameters::* integer = nullptr;

    // The INPUT.KR / header line the parameter stands on (1 or 2).
    constexpr int line() const { return group == ParameterGroup::Macroscopic ? 1 : 2; }
    // Whether the shell corrections computed with a set depend on it.
    constexpr bool shapesShellCorrection() const {
        return group == ParameterGroup::WoodsSaxon || group == ParameterGroup::Mirror;
    }
};

inline constexpr std::size_t kModelParameterCount = 15;

// The parameters in the order of INPUT.KR. This is the one place a parameter
// is listed: add a member to ModelParameters and a row here.
inline constexpr std::array<ParameterField, kModelParameterCount> kModelParameterFields = {{
    {"av", ParameterGroup::Macroscopic, &ModelParameters::av},
    {"as", ParameterGroup::Macroscopic, &ModelParameters::as},
    {"ac", ParameterGroup::Macroscopic, &ModelParameters::ac},
    {"csym", ParameterGroup::Macroscopic, &ModelParameters::csym},
    {"kappa", ParameterGroup::Macroscopic, &ModelParameters::kappa},
    {"apair", ParameterGroup::Macroscopic, &ModelParameters::apair},
    {"g1", ParameterGroup::Macroscopic, &ModelParameters::g1},
    {"g2", ParameterGroup::Macroscopic, &ModelParameters::g2},
    {"c1", ParameterGroup::Macroscopic, &ModelParameters::c1},
    {"V0", ParameterGroup::WoodsSaxon, &ModelParameters::V0},
    {"R0", ParameterGroup::WoodsSaxon, &ModelParameters::R0},
    {"A0", ParameterGroup::WoodsSaxon, &ModelParameters::A0},
    {"Xlam0", ParameterGroup::WoodsSaxon, &ModelParameters::Xlam0},
    {"ZCOUL", ParameterGroup::Coulomb, &ModelParameters::ZCOUL},
    {"IMIRR", ParameterGroup::Mirror, nullptr, &ModelParameters::IMIRR},
}};

static_assert(aggregateMemberCount<ModelParameters>() == kModelParameterCount,
              "ModelParameters changed: list every member in kModelParameterFields");

// Calls f(field, member) for every parameter in order; the member is a
// double& or an int& (const for a const set).
template <class Parameters, class F>
void forEachParameter(Parameters& p, F&& f) {
    for (const ParameterField& field : kModelParameterFields) {
        if (field.real != nullptr) {
            f(field, p.*field.real);
        } else {
            f(field, p.*field.integer);
        }
    }
}

// The value of a parameter as a double (IMIRR converted).
constexpr double parameterValue(const ModelParameters& p, const ParameterField& field) {
    return field.real != nullptr ? p.*field.real : static_cast<double>(p.*field.integer);
}

// The row of kModelParameterFields named `name`, or nullptr.
constexpr const ParameterField* findParameter(std::string_view name) {
    for (const ParameterField& field : kModelParameterFields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

// The first value of a set the model cannot use, as every reader of a set
// (INPUT.KR, the header of a details file) refuses it: a central depth V0
// below 0, a radius R0 and a diffuseness A0 above 0, IMIRR 0 or 1. Empty when the set can be used;
// `number` writes a value for the message.
template <class Number>
std::string unusableParameter(const ModelParameters& p, Number number) {
    if (!(p.V0 < 0.0)) return "the central depth V0 = " + number(p.V0) + " must be below 0 (the well attracts)";
    if (!(p.R0 > 0.0)) return "the radius parameter R0 = " + number(p.R0) + " must be above 0";
    if (!(p.A0 > 0.0)) return "the diffuseness A0 = " + number(p.A0) + " must be above 0";
    if (p.IMIRR != 0 && p.IMIRR != 1) {
        return "IMIRR = " + std::to_string(p.IMIRR) + " is not 0 (no mirror nucleus) or 1 (the mirror nucleus added)";
    }
    return std::string();
}

}  // namespace emass

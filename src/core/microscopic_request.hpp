#pragma once
// The arguments of one microscopic (shell-correction) call: what the energy
// evaluation asks of the Woods–Saxon calculation.
#include <array>
#include <cstddef>

#include "core/aggregate_members.hpp"

namespace emass {

// The arguments of one microscopic call: the twelve of the shell
// correction in their order, then the pairing correction asked for (none
// by default); the correction of the kind (MeV) is the result of the call.
struct MicroscopicRequest {
    double A;
    double Z;  // proton number (N in the mirror calls)
    double beta2, beta3, beta4, beta5, beta6;
    double depth;
    double radius;
    double diffuseness;
    double spinOrbitLambda;
    int kind;  // 0 = neutrons, 1 = protons
    // The pairing correction added to the shell correction: the method
    // (a PairingMethod: 0 none, 1 BCS, 2 Lipkin-Nogami) and the constant r
    // of its average gap r / n^(1/3) (MeV).
    int pairing = 0;
    double pairingGap = 0.0;
};

// Every argument of a request: the reals, then the kind. Whatever tells one
// request from another (the memo's key) goes through these lists, so that a
// new argument cannot be left out of it.
inline constexpr std::array<double MicroscopicRequest::*, 12> kMicroscopicRequestReals = {
    &MicroscopicRequest::A,           &MicroscopicRequest::Z,      &MicroscopicRequest::beta2,
    &MicroscopicRequest::beta3,       &MicroscopicRequest::beta4,  &MicroscopicRequest::beta5,
    &MicroscopicRequest::beta6,       &MicroscopicRequest::depth,  &MicroscopicRequest::radius,
    &MicroscopicRequest::diffuseness, &MicroscopicRequest::spinOrbitLambda, &MicroscopicRequest::pairingGap};
inline constexpr std::array<int MicroscopicRequest::*, 2> kMicroscopicRequestIntegers = {&MicroscopicRequest::kind,
                                                                                          &MicroscopicRequest::pairing};
inline constexpr std::size_t kMicroscopicRequestMembers =
    kMicroscopicRequestReals.size() + kMicroscopicRequestIntegers.size();
static_assert(aggregateMemberCount<MicroscopicRequest>() == kMicroscopicRequestMembers,
              "MicroscopicRequest changed: list every member in kMicroscopicRequestReals or ...Integers");

}  // namespace emass

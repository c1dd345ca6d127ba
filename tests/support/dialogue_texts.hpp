/*
 * Each text is matched to the byte: leading blanks, the blanks before some line ends and the
 * closing newline all count. The prompt set in withoutPrompts repeats these lines without
 * newlines, so a changed question must be changed there too.
 */
#pragma once
// The texts of the dialogue's questions, as the program writes them.
#include <string>

namespace emass::testing {

inline const std::string kKeyPrompt = " input KEY:    0 --> KR;  1 --> KR*;  2 --> USER\n";
inline const std::string kPesPrompt = " Print potential energy surface (PES) ? 0 -->NO; 1 -->YES\n";
inline const std::string kNdimPrompt =
    " INPUT NDIM:  1 --> BETA2 \n"
    "              2 --> BETA2 & BETA4 \n"
    "              3 --> BETA2 & BETA4 & BETA6 \n"
    "              4 --> BETA2 & 3 & 4 & BETA6 \n";
inline const std::string kZPrompt = " INPUT Zmin,Zmax\n IF Zmin<=0, FOR AME2003\n";
inline const std::string kAPrompt = " INPUT Amin,Amax\n";
inline const std::string kRule = " ======================================================\n";

}  // namespace emass::testing

#pragma once
namespace emass {

// Whether the nuclear surface is symmetric under z -> -z (no odd multipole).
// A symmetric shape splits every Omega of the spectrum into two parity
// blocks, and its surface and potentials are needed on the half z <= 0 only.
enum class ReflectionSymmetry { Symmetric, Asymmetric };

// The (Omega, parity) blocks per Omega: 2 for a symmetric shape, 1 otherwise.
inline constexpr int parityBlocks(ReflectionSymmetry symmetry) {
    return symmetry == ReflectionSymmetry::Symmetric ? 2 : 1;
}

}  // namespace emass

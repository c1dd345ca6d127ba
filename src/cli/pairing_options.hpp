#pragma once
// The options --pairing METHOD and --pairing-gap R of emass run and emass
// levels.
#include <optional>
#include <string>

#include "cli/command_line.hpp"
#include "core/pairing_settings.hpp"

namespace emass {

// The pairing settings of --pairing METHOD and --pairing-gap R (each may be
// absent). Throws cli::UsageError for an unknown method, a gap that is not a
// number in (0, 20] MeV, or a gap without a method.
PairingSettings pairingOptions(const std::optional<std::string>& method, const std::optional<std::string>& gap);

}  // namespace emass

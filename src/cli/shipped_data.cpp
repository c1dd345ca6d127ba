/*
 * Picks a mass table for a command that was given none, trying the working folder first and then a
 * data folder found from the place of the running executable. Filesystem queries report through
 * error codes, so a failed lookup falls back to the unchanged name.
 */
#include "cli/shipped_data.hpp"

#include <system_error>

#include "io/message_text.hpp"

#ifndef EMASS_SHIPPED_DATA_FROM_BIN
// Taken relative to the executable's folder, not the working folder.
#define EMASS_SHIPPED_DATA_FROM_BIN "../share/emass/data"
#endif

namespace emass::cli {

std::optional<std::filesystem::path> shippedDataFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    // An executable at /opt/bin/emass gives /opt/bin/../share/emass/data, which is normalised to
    // /opt/share/emass/data.
    const std::filesystem::path folder =
        (exe.parent_path() / EMASS_SHIPPED_DATA_FROM_BIN).lexically_normal();
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

std::string defaultMassTable(const std::string& name, const std::string& command, std::ostream& notes) {
    std::error_code ec;
    // Anything of that name (a broken link too) is the table meant: its
    // reading says what is wrong with it.
    if (std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
    const std::optional<std::filesystem::path> folder = shippedDataFolder();
    if (!folder) return name;
    const std::filesystem::path shipped = *folder / name;
    if (!std::filesystem::is_regular_file(shipped, ec)) return name;
    notes << command << ": mass table: " << io::escapedName(shipped.string())
          << " (the one installed with emass; there is no " << io::escapedName(name) << " in the working folder)\n";
    return shipped.string();
}

}  // namespace emass::cli

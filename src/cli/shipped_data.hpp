#pragma once
// The data installed with the program: `cmake --install` puts the mass
// tables in PREFIX/share/emass/data beside PREFIX/bin/emass, and a run that
// names no table and finds none in its working folder takes the one there.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace emass::cli {

// The folder of the data installed with the running executable
// (<folder of the executable>/../share/emass/data), when it exists.
std::optional<std::filesystem::path> shippedDataFolder();

// The mass table a command named none for: `name` itself when it exists
// in the working folder, else the table of that name shipped with the
// program when there is one (noted on `notes` as "<command>: mass table:
// PATH (...)"), else `name` unchanged, so that the reading names it.
std::string defaultMassTable(const std::string& name, const std::string& command, std::ostream& notes);

}  // namespace emass::cli

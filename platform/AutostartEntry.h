// Start at log-on: an XDG autostart entry that runs the program with "-autostart", the host's
// form of the system's Run value.
#pragma once

#include <filesystem>
#include <string>

namespace DVPlatform {

// The running program's own file (/proc/self/exe); empty when it cannot be read.
std::filesystem::path CurrentProgramPath();

// The Exec value: the program path quoted by the desktop-entry rules, then " -autostart".
std::string AutostartExecLine(const std::filesystem::path& program);

// The whole desktop entry for that program, named displayName.
std::string AutostartEntryText(const std::string& displayName, const std::filesystem::path& program);

// Writes <folder>/<entryName>.desktop through a temporary file and a rename (creating the folder).
// False with a reason when any step fails; an existing entry then stays as it was.
bool WriteAutostartEntry(const std::filesystem::path& folder, const std::string& entryName,
                         const std::string& displayName, const std::filesystem::path& program,
                         std::string& error);

}  // namespace DVPlatform

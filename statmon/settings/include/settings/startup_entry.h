// The start-up entry: on this platform an XDG autostart desktop entry that
// runs the package's start-up program with the shortcut's arguments. Its file
// is the shortcut's name with ".desktop" added, in the folder that the
// "Startup" shell-folder value names (default: the user's autostart folder).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trsm::statmon {

// HKEY_CURRENT_USER.
inline constexpr const char* kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kDesktopEntrySuffix = ".desktop";

// The start-up folder as a Linux path: the "Startup" value (a Windows path,
// or a Linux path when it starts with "/"), else $XDG_CONFIG_HOME/autostart,
// else $HOME/.config/autostart; nullopt when none of these is known.
std::optional<std::string> GetStartupFolder();

// "ExecSM;" + name + ";".
std::string StartupArguments(std::string_view name);

// The text of a desktop entry that runs `target` (a Linux path) with the one
// argument `arguments`, quoted as desktop entries require.
std::string DesktopEntryText(std::string_view target, std::string_view title, std::string_view arguments);

// Writes the entry for the start-up program `aux_service_file` of the system
// directory. A missing folder value, system directory or failed write leaves
// no entry and reports nothing; answers whether the entry was written.
bool CreateStartupShortcut(std::string_view name, std::string_view aux_service_file);

// Deletes the entry; answers whether a file was deleted.
bool DeleteStartupShortcut(std::string_view name);

// The start-up program named by the running program's package row, or empty.
std::string OwnAuxServiceFile();

}  // namespace trsm::statmon

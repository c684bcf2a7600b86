// The machine: one directory (the root) that holds everything machine-wide.
//
// The root comes from TRSM_ROOT, which must name an existing folder; without
// it, a program installed in <root>/windows/system belongs to that root, and
// anything else uses the user's root $XDG_DATA_HOME/trsm
// (~/.local/share/trsm), which must exist too (trsm-machine init makes one).
// A program without a usable root says so on standard error and ends with
// exit code 1. Windows-style paths map into the root: drive C: is the root
// itself (so C:\WINDOWS\SYSTEM is <root>/windows/system), drive Z: is the
// Linux file system, and name look-ups ignore case as Windows does.
#pragma once

#include <platform/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace trsm::platform {

// Absolute Linux path of the current machine root (no trailing slash).
TRSM_API std::string MachineRoot();

// The user's default root, $XDG_DATA_HOME/trsm or ~/.local/share/trsm
// (whether it exists or not); empty without HOME.
TRSM_API std::string UserMachineRoot();

// Switches this process (and the children it starts afterwards) to another
// root. Used by tests that make a fresh machine; drops cached connections.
TRSM_API void SetMachineRoot(const std::string& linux_path);

// Linux paths of the Windows and system directories of the current root.
TRSM_API std::string WindowsDirectoryPath();
TRSM_API std::string SystemDirectoryPath();

// Maps a Windows-style path (drive letter, backslashes, any case) to a Linux
// path. Existing components are matched without case; missing ones keep the
// spelling given. Relative paths are relative to the current directory.
// Answers nullopt for a drive that has no mapping.
TRSM_API std::optional<std::string> LinuxPathFromWindows(std::string_view windows_path);

// The reverse: a Linux path as Windows spells it (inside the root: C:\...,
// elsewhere Z:\...).
TRSM_API std::string WindowsPathFromLinux(std::string_view linux_path);

// Applies the module name rule to the last component of a Linux path:
// name.dll <-> name.so, name.exe <-> name (no suffix).
TRSM_API std::string LinuxModuleFileName(std::string_view windows_file_name);
TRSM_API std::string WindowsModuleFileName(std::string_view linux_file_name);

// Case-insensitive comparison of ASCII text, as lstrcmpiA does for our names.
TRSM_API bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace trsm::platform

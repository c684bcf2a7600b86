// The shell's viewers: programs that registry settings under
// HKLM "Software\TRSM\Shell" name by their Windows path, started with one
// argument as their whole command-line tail.
#pragma once

#include <platform/types.h>

#include <optional>
#include <string>

namespace trsm::platform {

// The program that `setting` names; nullopt when the value is missing, empty
// or not text.
std::optional<std::string> ShellViewer(const char* setting);

// Starts `viewer` with `tail` as its whole tail. The program is given apart
// from the command line, so the tail cannot name another one. Does not wait.
BOOL StartViewer(const std::string& viewer, const std::string& tail);

}  // namespace trsm::platform

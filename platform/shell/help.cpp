// WinHelpA: the help file is opened by the viewer a setting names; without
// one, or without the file, help opens nothing.
#include <platform/error.h>
#include <platform/help.h>
#include <platform/machine.h>

#include "core/last_error.h"
#include "shell/shell_viewer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trsm::platform {
namespace {

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The Linux path of an existing help file: a bare name from the system or
// Windows directory, anything else as the Windows path it is.
std::optional<std::string> FindHelpFile(std::string_view name) {
  if (name.find_first_of("\\/:") == std::string_view::npos) {
    for (const std::string& directory : {SystemDirectoryPath(), WindowsDirectoryPath()}) {
      if (auto path = LinuxPathFromWindows(WindowsPathFromLinux(directory) + "\\" + std::string(name));
          path && IsRegularFile(*path))
        return path;
    }
    return std::nullopt;
  }
  auto path = LinuxPathFromWindows(name);
  if (path && IsRegularFile(*path)) return path;
  return std::nullopt;
}

bool OpensFile(UINT command) {
  return command == HELP_CONTEXT || command == HELP_CONTENTS || command == HELP_FINDER;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" BOOL WINAPI WinHelpA(HWND, LPCSTR help_file, UINT command, ULONG_PTR) {
  if (command == HELP_QUIT) return TRUE;
  if (!OpensFile(command)) return FailWith(ERROR_NOT_SUPPORTED, FALSE);
  if (!help_file || !*help_file) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  auto path = FindHelpFile(help_file);
  if (!path) return FailWith(ERROR_FILE_NOT_FOUND, FALSE);
  auto viewer = ShellViewer("HelpViewer");
  if (!viewer) return FailWith(ERROR_NO_ASSOCIATION, FALSE);
  if (!StartViewer(*viewer, *path)) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

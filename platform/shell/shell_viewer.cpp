/*
 * Reads a viewer program's path from a text value under the shell key and starts that program with
 * a caller's string as its command-line tail. ShellViewer yields nullopt for a missing, non-text
 * or empty value, so each caller can pick its own error before StartViewer runs. StartViewer
 * returns once the process exists, without waiting for it.
 */
#include "shell/shell_viewer.h"

#include <platform/process.h>
#include <platform/registry.h>
#include <platform/error.h>
#include <platform/file.h>

#include <vector>

namespace trsm::platform {
namespace {

constexpr const char* kShellKey = "Software\\TRSM\\Shell";

}  // namespace

std::optional<std::string> ShellViewer(const char* setting) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::string> viewer;
  // The first query only learns the type and size; a value that is not REG_SZ gives nullopt
  // without its data being read.
  if (RegQueryValueExA(key, setting, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExA(key, setting, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      std::string text(data.begin(), data.begin() + size);
      // Cuts at the first NUL, so the stored terminator and anything after it are dropped; with no
      // NUL the whole value stays.
      text = text.substr(0, text.find('\0'));
      if (!text.empty()) viewer = text;
    }
  }
  RegCloseKey(key);
  return viewer;
}

BOOL StartViewer(const std::string& viewer, const std::string& tail) {
  // The viewer path is quoted so a path with spaces stays one argument zero; the tail is appended
  // as given, with no quoting.
  std::string command_line = "\"" + viewer + "\" " + tail;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is named in the first argument, so CreateProcessA does not parse it out of the
  // command line; the command line goes in as a writable buffer.
  if (!CreateProcessA(viewer.c_str(), command_line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &process))
    return FALSE;
  // Both handles are closed at once because nothing here waits on or reads from the viewer.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return TRUE;
}

}  // namespace trsm::platform

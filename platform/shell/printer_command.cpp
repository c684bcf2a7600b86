// SHInvokePrinterCommandA: the printer's queue view is the viewer program
// that a registry setting names, started with the printer name as its tail.
#include <platform/error.h>
#include <platform/file.h>
#include <platform/process.h>
#include <platform/registry.h>
#include <platform/shell.h>
#include <platform/spooler.h>

#include "core/last_error.h"
#include "spooler/printer_registry.h"

#include <optional>
#include <string>
#include <vector>

namespace trsm::platform {
namespace {

constexpr const char* kShellKey = "Software\\TRSM\\Shell";
constexpr const char* kViewerValue = "PrinterQueueViewer";

std::optional<std::string> QueueViewer() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::string> viewer;
  if (RegQueryValueExA(key, kViewerValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExA(key, kViewerValue, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      std::string text(data.begin(), data.begin() + size);
      text = text.substr(0, text.find('\0'));
      if (!text.empty()) viewer = text;
    }
  }
  RegCloseKey(key);
  return viewer;
}

// Starts `viewer` with `printer_name` as its whole tail. The program is
// given apart from the command line, so the tail cannot name another one.
BOOL StartViewer(const std::string& viewer, const std::string& printer_name) {
  std::string command_line = "\"" + viewer + "\" " + printer_name;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(viewer.c_str(), command_line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &process))
    return FALSE;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return TRUE;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" BOOL WINAPI SHInvokePrinterCommandA(HWND, UINT action, LPCSTR printer_name, LPCSTR, BOOL) {
  if (!printer_name) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  if (action != PRINTACTION_OPEN) return FailWith(ERROR_NOT_SUPPORTED, FALSE);
  auto printer = FindPrinter(printer_name);
  if (!printer) return FailWith(ERROR_INVALID_PRINTER_NAME, FALSE);
  auto viewer = QueueViewer();
  if (!viewer) return FailWith(ERROR_FILE_NOT_FOUND, FALSE);
  if (!StartViewer(*viewer, printer->name)) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

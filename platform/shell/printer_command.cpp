// SHInvokePrinterCommandA: the printer's queue view is the viewer program
// that a registry setting names, started with the printer name as its tail.
#include <platform/error.h>
#include <platform/shell.h>
#include <platform/spooler.h>

#include "core/last_error.h"
#include "shell/shell_viewer.h"
#include "spooler/printer_registry.h"

using namespace trsm::platform;

extern "C" BOOL WINAPI SHInvokePrinterCommandA(HWND, UINT action, LPCSTR printer_name, LPCSTR, BOOL) {
  if (!printer_name) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  if (action != PRINTACTION_OPEN) return FailWith(ERROR_NOT_SUPPORTED, FALSE);
  auto printer = FindPrinter(printer_name);
  if (!printer) return FailWith(ERROR_INVALID_PRINTER_NAME, FALSE);
  auto viewer = ShellViewer("PrinterQueueViewer");
  if (!viewer) return FailWith(ERROR_FILE_NOT_FOUND, FALSE);
  if (!StartViewer(*viewer, printer->name)) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

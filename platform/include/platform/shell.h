// The shell: opening a printer's queue view.
//
// SHInvokePrinterCommandA(PRINTACTION_OPEN) runs the queue viewer named by the
// registry setting
//   HKEY_LOCAL_MACHINE "Software\TRSM\Shell"  "PrinterQueueViewer"  REG_SZ
// a program given by its Windows path (C:\... inside the machine root, Z:\...
// on the Linux file system). The printer name is its whole command-line tail,
// one argument, so a name can change neither which program runs nor what
// else it is given. The call answers once the viewer has started; it does
// not wait for it. It fails with ERROR_FILE_NOT_FOUND when no viewer is set,
// ERROR_INVALID_PRINTER_NAME for a printer the spooler does not list,
// ERROR_NOT_SUPPORTED for the other actions, or the error of starting the viewer.
#pragma once

#include <platform/types.h>

#define PRINTACTION_OPEN 0u
#define PRINTACTION_PROPERTIES 1u

extern "C" {
// `printer_name` is buffer 1 of the shell's call; buffer 2 and `modal` are not used.
TRSM_API BOOL WINAPI SHInvokePrinterCommandA(HWND window, UINT action, LPCSTR printer_name, LPCSTR buffer2,
                                             BOOL modal);
}

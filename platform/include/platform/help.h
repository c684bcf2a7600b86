// Help: WinHelpA opens a help file with the help viewer a setting names,
//   HKEY_LOCAL_MACHINE "Software\TRSM\Shell"  "HelpViewer"  REG_SZ
// a program given by its Windows path (C:\... inside the machine root, Z:\...
// on the Linux file system, for example Z:\usr\bin\xdg-open).
//
// A help file given by its bare name is looked for in the system directory,
// then in the Windows directory, where the package installs it; any other
// name is a Windows path. The viewer gets the file's Linux path as its whole
// command-line tail (one argument), so the file name can change neither
// which program runs nor what else it is given. Viewers on this platform have
// no topics: HELP_CONTEXT, HELP_CONTENTS and HELP_FINDER all open the file;
// HELP_QUIT has nothing to close and answers TRUE.
//
// The call fails quietly (FALSE, no message box): ERROR_FILE_NOT_FOUND for a
// help file that is not there, ERROR_NO_ASSOCIATION when no viewer is set,
// ERROR_NOT_SUPPORTED for other commands, or the error of starting the viewer.
#pragma once

#include <platform/types.h>

#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif

#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_CONTENTS 0x0003u
#define HELP_FINDER 0x000Bu

extern "C" {
TRSM_API BOOL WINAPI WinHelpA(HWND window, LPCSTR help_file, UINT command, ULONG_PTR data);
}

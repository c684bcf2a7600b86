// Processes: starting a program of the machine and waiting for it.
//
// The program is the first token of the command line (or the application
// name when given), a Windows path into the root under the name rule; the
// rest of the command line reaches the child as one string (its WinMain
// tail), blanks and semicolons intact. Process handles are waitable.
#pragma once

#include <platform/types.h>

#define NORMAL_PRIORITY_CLASS 0x00000020u
#define DETACHED_PROCESS 0x00000008u

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

extern "C" {
TRSM_API BOOL WINAPI CreateProcessA(LPCSTR application_name, LPSTR command_line,
                                    LPSECURITY_ATTRIBUTES process_security, LPSECURITY_ATTRIBUTES thread_security,
                                    BOOL inherit_handles, DWORD creation_flags, LPVOID environment,
                                    LPCSTR current_directory, LPSTARTUPINFOA startup_info,
                                    LPPROCESS_INFORMATION process_information);
TRSM_API BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exit_code);
TRSM_API BOOL WINAPI TerminateProcess(HANDLE process, UINT exit_code);
TRSM_API void WINAPI ExitProcess(UINT exit_code);
}

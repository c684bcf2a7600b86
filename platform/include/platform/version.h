// File version information read from a module or program file on disk.
//
// Every module and program embeds a version block (FileVersion and friends,
// translation 0409/04E4). The block returned by GetFileVersionInfoA is our
// own layout; only VerQueryValueA interprets it, with the queries
//   "\VarFileInfo\Translation"            -> array of {WORD lang, WORD codepage}
//   "\StringFileInfo\%04x%04x\<Name>"     -> zero-terminated string
// VerFindFileA checks installation as the file's presence in the system
// directory: a file found elsewhere, or not at all, is "not in its
// recommended destination" (VFF_CURNEDEST).
#pragma once

#include <platform/types.h>

#define VFFF_ISSHAREDFILE 0x0001u
#define VFF_CURNEDEST 0x0001u
#define VFF_FILEINUSE 0x0002u
#define VFF_BUFFTOOSMALL 0x0004u

extern "C" {
TRSM_API DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file_name, LPDWORD handle);
TRSM_API BOOL WINAPI GetFileVersionInfoA(LPCSTR file_name, DWORD handle, DWORD size, LPVOID data);
TRSM_API BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* value, LPUINT length);
TRSM_API DWORD WINAPI VerFindFileA(DWORD flags, LPCSTR file_name, LPCSTR windows_dir, LPCSTR app_dir,
                                   LPSTR current_dir, LPUINT current_dir_length, LPSTR dest_dir,
                                   LPUINT dest_dir_length);
}

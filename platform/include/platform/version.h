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

// The Windows version the platform claims.
//
// Programs read it to pick behaviour that differs between Windows releases.
// The machine claims Windows 98 (4.10, build 2222) unless the setting
//   HKEY_LOCAL_MACHINE "Software\TRSM\Platform"  "WindowsVersion"  REG_SZ
// names another as "<major>.<minor>.<build>" (for example "4.90.3000" or
// "5.0.2195"). As on the releases themselves, a 4.x record carries the
// major and minor version in the top two bytes of dwBuildNumber and is
// VER_PLATFORM_WIN32_WINDOWS; 5.0 and later are VER_PLATFORM_WIN32_NT with
// the plain build number. A malformed setting is ignored.
#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

extern "C" {
// Fails with ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is sizeof(OSVERSIONINFOA).
TRSM_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
}

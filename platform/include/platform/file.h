// Files: CreateFileA and friends on regular files, plus the system paths.
//
// CreateFileA also opens mailslots by their \\.\mailslot\ names (see
// mailslot.h). Share modes are accepted but not enforced: Linux has no such
// locks and no caller in the system depends on a refusal.
#pragma once

#include <platform/types.h>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

extern "C" {
TRSM_API HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                                   DWORD creation, DWORD flags_and_attributes, HANDLE template_file);
TRSM_API BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED overlapped);
TRSM_API BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written,
                               LPOVERLAPPED overlapped);
TRSM_API DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
TRSM_API DWORD WINAPI GetFileSize(HANDLE file, LPDWORD size_high);
TRSM_API BOOL WINAPI FlushFileBuffers(HANDLE file);
TRSM_API BOOL WINAPI DeleteFileA(LPCSTR name);
TRSM_API DWORD WINAPI GetFileAttributesA(LPCSTR name);
TRSM_API BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
TRSM_API BOOL WINAPI CloseHandle(HANDLE object);

TRSM_API UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
TRSM_API UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);
TRSM_API DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);
TRSM_API UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_file_name);
TRSM_API DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);
}

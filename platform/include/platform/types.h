// Basic Windows-style types, widths fixed for x86-64 Linux.
//
// LONG and DWORD stay 32 bits wide as on Windows (a Linux `long` is 64), and
// handle types are distinct pointer types so that mixing them up is a compile
// error, as it is with the real headers.
#pragma once

#include <cstddef>
#include <cstdint>

#define TRSM_API __attribute__((visibility("default")))
// Calling conventions have no meaning on x86-64; they are kept as markers.
#define WINAPI
#define CALLBACK
#define APIENTRY
#define CDECL

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef size_t SIZE_T;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef WORD ATOM;
typedef LONG HRESULT;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef WORD* LPWORD;
typedef UINT* LPUINT;

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;

#define TRSM_DECLARE_HANDLE(name) \
  struct name##__;                \
  typedef struct name##__* name

TRSM_DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
TRSM_DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
TRSM_DECLARE_HANDLE(HWND);
TRSM_DECLARE_HANDLE(HMENU);
TRSM_DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
TRSM_DECLARE_HANDLE(HBITMAP);
TRSM_DECLARE_HANDLE(HBRUSH);
TRSM_DECLARE_HANDLE(HFONT);
TRSM_DECLARE_HANDLE(HPEN);
TRSM_DECLARE_HANDLE(HDC);
TRSM_DECLARE_HANDLE(HRSRC);
typedef void* HGDIOBJ;

// Callers cast to the real signature; void(*)() casts to any function type
// without a warning.
typedef void(WINAPI* FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define MAX_PATH 260

#define LOWORD(l) (static_cast<WORD>(static_cast<uintptr_t>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<uintptr_t>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<uintptr_t>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<uintptr_t>(w) >> 8) & 0xff))
#define MAKELONG(a, b) \
  (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Resources of modules and of the program itself: strings, dialog templates,
// menus, bitmaps, icons and cursors, each found by type and numeric id.
//
// A module's resources are one block in the ".trsm_resources" section of its
// file, put there at build time by trsm-rc (cmake: trsm_resources). The block
// is read from the file once per file and kept for the life of the process,
// so the pointer LockResource answers stays valid while the module is loaded
// (and after). A NULL module means the program itself. Only numeric ids
// (MAKEINTRESOURCEA) are looked up; a name given as a string finds nothing.
//
// What LockResource shows: a string is its bytes without a terminator (the
// size is SizeofResource); a bitmap or an icon is a PNG picture; a dialog or
// menu is the template that resource_templates.h decodes; a cursor is the
// hotspot followed by a PNG picture.
#pragma once

#include <platform/gdi.h>  // bitmaps and icons are drawing objects
#include <platform/types.h>

#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA

// Resource types. An icon is one picture, so RT_ICON and RT_GROUP_ICON find
// the same resource; likewise RT_CURSOR and RT_GROUP_CURSOR.
#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// System icons, for LoadIconA(NULL, ...).
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

// System cursors, for LoadCursorA(NULL, ...).
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)

extern "C" {
// NULL with ERROR_RESOURCE_DATA_NOT_FOUND (the module carries no resources),
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
TRSM_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
TRSM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
TRSM_API LPVOID WINAPI LockResource(HGLOBAL resource);
TRSM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
// Resources are never unloaded; answers FALSE as Win32 does.
TRSM_API BOOL WINAPI FreeResource(HGLOBAL resource);

// Copies string `id` (its low word) into `buffer`, cut to `buffer_size` - 1
// bytes and terminated; answers the bytes copied, 0 (and an empty buffer)
// when the string is missing. With `buffer_size` 0 the buffer receives a read-only pointer to
// the string itself (not terminated) and the answer is its length.
TRSM_API int WINAPI LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int buffer_size);

// A new bitmap on every call; DeleteObject frees it (gdi.h).
TRSM_API HBITMAP WINAPI LoadBitmapA(HINSTANCE module, LPCSTR name);
// Icons and cursors are shared: the same resource answers the same handle,
// which lives as long as the process (DestroyIcon on it answers TRUE and
// keeps it). A NULL module gives the system icons IDI_* and cursors IDC_*.
TRSM_API HICON WINAPI LoadIconA(HINSTANCE module, LPCSTR name);
TRSM_API HCURSOR WINAPI LoadCursorA(HINSTANCE module, LPCSTR name);
TRSM_API BOOL WINAPI DestroyIcon(HICON icon);
TRSM_API BOOL WINAPI DestroyCursor(HCURSOR cursor);

}

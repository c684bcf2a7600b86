// Menus: menu bars and pop-ups with command items, check marks and greyed
// items. Choosing an item (automation.h) sends WM_COMMAND with its id to the
// window that owns the menu bar.
#pragma once

#include <platform/window.h>

#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_STRING 0x00000000u
#define MF_POPUP 0x00000010u
#define MF_DEFAULT 0x00001000u
#define MFS_DEFAULT MF_DEFAULT

extern "C" {
TRSM_API HMENU WINAPI CreateMenu();
TRSM_API HMENU WINAPI CreatePopupMenu();
TRSM_API BOOL WINAPI DestroyMenu(HMENU menu);
// A menu template of a resource module, by id (MAKEINTRESOURCEA).
TRSM_API HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name);
TRSM_API BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR text);
TRSM_API BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text);
TRSM_API BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text);
// DeleteMenu destroys a pop-up it removes; RemoveMenu keeps it.
TRSM_API BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags);
TRSM_API BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags);
// Answer the previous state, or (DWORD)-1 when the item does not exist.
TRSM_API DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT flags);
TRSM_API BOOL WINAPI EnableMenuItem(HMENU menu, UINT item, UINT flags);
TRSM_API UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags);
TRSM_API int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
TRSM_API HMENU WINAPI GetSubMenu(HMENU menu, int position);
TRSM_API int WINAPI GetMenuItemCount(HMENU menu);
TRSM_API UINT WINAPI GetMenuItemID(HMENU menu, int position);
TRSM_API BOOL WINAPI SetMenu(HWND window, HMENU menu);
TRSM_API HMENU WINAPI GetMenu(HWND window);
TRSM_API BOOL WINAPI DrawMenuBar(HWND window);
// The window menu: Restore, Move, Size, Minimize, Maximize, a separator, Close.
TRSM_API HMENU WINAPI GetSystemMenu(HWND window, BOOL revert);
TRSM_API BOOL WINAPI IsMenu(HMENU menu);
}

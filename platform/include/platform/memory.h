// Global memory: blocks with handles, lock counts and zero-filled contents.
// Blocks never move; a movable block's handle is distinct from its address
// and GlobalHandle finds the handle again from the address.
#pragma once

#include <platform/types.h>

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_INVALID_HANDLE 0x8000u

extern "C" {
TRSM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
TRSM_API LPVOID WINAPI GlobalLock(HGLOBAL memory);
TRSM_API BOOL WINAPI GlobalUnlock(HGLOBAL memory);
TRSM_API HGLOBAL WINAPI GlobalHandle(LPCVOID memory);
TRSM_API SIZE_T WINAPI GlobalSize(HGLOBAL memory);
TRSM_API UINT WINAPI GlobalFlags(HGLOBAL memory);
// Answers NULL on success and the handle on failure.
TRSM_API HGLOBAL WINAPI GlobalFree(HGLOBAL memory);
}

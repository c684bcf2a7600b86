// Global atoms: strings shared by every process of the machine root, with
// reference counts. Names ignore case and hold at most 255 characters, as on
// Windows; "#123" is the integer atom 123 and needs no table entry.
#pragma once

#include <platform/types.h>

#define MAXINTATOM 0xC000u

extern "C" {
TRSM_API ATOM WINAPI GlobalAddAtomA(LPCSTR name);
TRSM_API ATOM WINAPI GlobalFindAtomA(LPCSTR name);
// Copies the name (cut to the buffer) and answers its length, 0 on failure.
TRSM_API UINT WINAPI GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
// Answers 0 on success and the atom itself on failure.
TRSM_API ATOM WINAPI GlobalDeleteAtom(ATOM atom);
}

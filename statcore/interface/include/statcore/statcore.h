// statcore.dll: the status analysis library that the status monitor loads
// and binds by name. Every export runs on the monitor's window thread; the
// results go back to the window given to SetKvstmonHandle as sent messages.
#pragma once

#include <platform/types.h>

#ifndef STATCORE_API
#define STATCORE_API TRSM_API
#endif

// {port, driver}, as CurDispPort and SetValidLeverposition take it.
struct StatcorePortPair {
  const char* port;
  const char* driver;
};

extern "C" {
STATCORE_API void WINAPI SetKvstmonHandle(HWND window);
// record: a message record of at least 524 bytes; the second argument is not read.
STATCORE_API int WINAPI StatusAnalysis(const BYTE* record, DWORD unused);
// settings: the monitor's 56-byte settings block.
STATCORE_API void WINAPI SetMenuItem(const BYTE* settings);
// Makes the pair the displayed printer.
STATCORE_API int WINAPI CurDispPort(const StatcorePortPair* pair);
STATCORE_API DWORD WINAPI GetJobID(LPCSTR port);
// A job on a "COM" port that the monitor saw end: answers 1 when the port
// is done, else 0.
STATCORE_API int WINAPI ComCloseCheck(LPCSTR port);
STATCORE_API int WINAPI SetStatMode(LPCSTR port, int mode);
STATCORE_API void WINAPI StatPortClose(LPCSTR port);
STATCORE_API int WINAPI StatusAnalysis_SAVE(LPCSTR port);
STATCORE_API void WINAPI SetPrinterName(LPCSTR port, LPCSTR name);
// The monitor ends the port's job.
STATCORE_API void WINAPI JobEnd(LPCSTR port);
// C calling convention on the original platform; no difference here.
STATCORE_API int SetValidLeverposition(DWORD value, const StatcorePortPair* pair);
STATCORE_API int WINAPI SetEXEStatus(LPCSTR port, int code);
// Device and configuration records of the models; 1 on success, else 0
// with the reason in *error (0 ok, 1 no model, 2 no printer, 3 buffer too
// small with the needed size in *size, 4 unknown query).
STATCORE_API int KVS_GetDeviceInfo(DWORD query, LPCSTR key, LPBYTE buffer, DWORD buffer_size, DWORD* count,
                                   DWORD* size, DWORD* error);
STATCORE_API int KVS_GetDeviceInfo2(DWORD kind, LPCSTR key, LPBYTE buffer, DWORD buffer_size, DWORD* count,
                                    DWORD* size, DWORD* error);
}

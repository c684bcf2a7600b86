// The print spooler: the printers as the registry holds them.
//
// Every subkey of HKEY_LOCAL_MACHINE
// "System\CurrentControlSet\Control\Print\Printers" is one local printer,
// with the values
//   "Name"             REG_SZ      printer name (required)
//   "Port"             REG_SZ      port name (required)
//   "Printer Driver"   REG_SZ      driver name (required)
//   "Attributes"       REG_DWORD   PRINTER_ATTRIBUTE_* bits (0 when missing)
//   "Default DevMode"  REG_BINARY  the printer's device mode record (none when missing)
// A subkey without one of the required values is not a printer. Printers
// enumerate in subkey name order.
//
// Printer handles (OpenPrinterA, ClosePrinter) and the jobs table (GetJobA,
// SetJobA, and the job counts of the printer records, 0 until then) belong to
// this header too.
#pragma once

#include <platform/types.h>

#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ENUM_NAME 0x00000008u
#define PRINTER_ENUM_REMOTE 0x00000010u
#define PRINTER_ENUM_SHARED 0x00000020u
#define PRINTER_ENUM_NETWORK 0x00000040u

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001u
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002u
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004u
#define PRINTER_ATTRIBUTE_SHARED 0x00000008u
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400u

#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// The device mode record as printer drivers store it; `dmSize` plus
// `dmDriverExtra` bytes long, the driver's private part following the
// public one.
struct DEVMODEA {
  BYTE dmDeviceName[CCHDEVICENAME];  // not terminated when all 32 bytes are used
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
};
typedef DEVMODEA* LPDEVMODEA;
static_assert(sizeof(DEVMODEA) == 148, "the device mode record keeps its stored size");

// Level-2 printer information. Its pointer members widen from 4 to 8 bytes
// on this platform, so a record is 136 bytes instead of 84. Members the
// registry does not hold are null or 0: server, share name, comment,
// location, separator file, print processor, data type, parameters, security
// descriptor, priorities, times, status and average pages per minute.
struct PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  LPDEVMODEA pDevMode;  // null when the printer has no stored device mode
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  LPVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
typedef PRINTER_INFO_2A* LPPRINTER_INFO_2A;
static_assert(sizeof(PRINTER_INFO_2A) == 136, "level-2 records with 8-byte pointers");

extern "C" {
// Level 2 only (else ERROR_INVALID_LEVEL). PRINTER_ENUM_LOCAL lists the
// printers above; the other kinds have none on this machine. The records
// come first in `buffer`, then the device mode records (8-byte aligned,
// each at least sizeof(DEVMODEA), zero-filled past the stored bytes), then
// the strings. When `size` is too small nothing is written: FALSE with
// ERROR_INSUFFICIENT_BUFFER, `*needed` the size to ask for, `*returned` 0.
// The buffer should be 8-byte aligned to read the records in place.
TRSM_API BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size,
                                   LPDWORD needed, LPDWORD returned);
}

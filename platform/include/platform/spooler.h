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
// The jobs table: each queued job of a printer is a subkey of its "Jobs" key,
//   System\CurrentControlSet\Control\Print\Printers\<printer>\Jobs\<id>
// named by the job id in decimal (1 to 4294967295, no leading zeros), with
//   "Document"      REG_SZ     document name (empty when missing)
//   "Datatype"      REG_SZ     data type ("RAW" when missing)
//   "Status"        REG_DWORD  JOB_STATUS_* bits (0 when missing)
//   "Size"          REG_DWORD  bytes of the job (0 when missing)
//   "TotalPages"    REG_DWORD  pages of the job (0 when missing)
//   "PagesPrinted"  REG_DWORD  pages printed so far (0 when missing)
// A printer's job count (cJobs) is the number of its job subkeys. Tools such
// as trsm-spool write these keys; SetJobA's cancel removes one.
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
#ifndef ERROR_INVALID_PRINTER_NAME
#define ERROR_INVALID_PRINTER_NAME 1801L
#endif

#define JOB_CONTROL_PAUSE 1u
#define JOB_CONTROL_RESUME 2u
#define JOB_CONTROL_CANCEL 3u
#define JOB_CONTROL_RESTART 4u
#define JOB_CONTROL_DELETE 5u

#define JOB_STATUS_PAUSED 0x00000001u
#define JOB_STATUS_ERROR 0x00000002u
#define JOB_STATUS_DELETING 0x00000004u
#define JOB_STATUS_SPOOLING 0x00000008u
#define JOB_STATUS_PRINTING 0x00000010u
#define JOB_STATUS_OFFLINE 0x00000020u
#define JOB_STATUS_PAPEROUT 0x00000040u
#define JOB_STATUS_PRINTED 0x00000080u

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

// What OpenPrinterA may be asked for; accepted and not checked.
struct PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  LPDEVMODEA pDevMode;
  DWORD DesiredAccess;
};
typedef PRINTER_DEFAULTSA* LPPRINTER_DEFAULTSA;

// Level-2 job information, with 8-byte pointers on this platform (160 bytes
// instead of 104). Members the jobs table does not hold are null or 0:
// machine, user and notify names, print processor, parameters, device mode,
// status text, security descriptor, priority, position, times.
struct JOB_INFO_2A {
  DWORD JobId;
  LPSTR pPrinterName;
  LPSTR pMachineName;
  LPSTR pUserName;
  LPSTR pDocument;
  LPSTR pNotifyName;
  LPSTR pDatatype;
  LPSTR pPrintProcessor;
  LPSTR pParameters;
  LPSTR pDriverName;
  LPDEVMODEA pDevMode;
  LPSTR pStatus;
  LPVOID pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
};
typedef JOB_INFO_2A* LPJOB_INFO_2A;
static_assert(sizeof(JOB_INFO_2A) == 160, "level-2 job records with 8-byte pointers");

extern "C" {
// Level 2 only (else ERROR_INVALID_LEVEL). PRINTER_ENUM_LOCAL lists the
// printers above; the other kinds have none on this machine. The records
// come first in `buffer`, then the device mode records (8-byte aligned,
// each at least sizeof(DEVMODEA), zero-filled past the stored bytes), then
// the strings; cJobs is the printer's job count. When `size` is too small
// nothing is written: FALSE with ERROR_INSUFFICIENT_BUFFER, `*needed` the
// size to ask for, `*returned` 0.
// The buffer should be 8-byte aligned to read the records in place.
TRSM_API BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size,
                                   LPDWORD needed, LPDWORD returned);

// Opens the printer whose "Name" is `printer_name` (compared without case).
// FALSE with ERROR_INVALID_PRINTER_NAME when there is none. The handle is
// closed with ClosePrinter.
TRSM_API BOOL WINAPI OpenPrinterA(LPSTR printer_name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults);
TRSM_API BOOL WINAPI ClosePrinter(HANDLE printer);

// Level 2 only (else ERROR_INVALID_LEVEL): the record first, then its
// strings (printer name, document, data type, driver name). A job that is
// not queued fails with ERROR_INVALID_PARAMETER. When `size` is too small
// nothing is written: FALSE with ERROR_INSUFFICIENT_BUFFER and `*needed`.
TRSM_API BOOL WINAPI GetJobA(HANDLE printer, DWORD job_id, DWORD level, LPBYTE buffer, DWORD size,
                             LPDWORD needed);

// Level 0 with a command: JOB_CONTROL_CANCEL (or JOB_CONTROL_DELETE) takes
// the job out of the queue; other commands fail with ERROR_NOT_SUPPORTED.
// A job that is not queued fails with ERROR_INVALID_PARAMETER.
TRSM_API BOOL WINAPI SetJobA(HANDLE printer, DWORD job_id, DWORD level, LPBYTE job, DWORD command);
}

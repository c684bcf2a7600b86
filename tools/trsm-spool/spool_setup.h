// Setting a machine's printers and print jobs up in its registry, in the
// layout the platform's spooler reads (platform/spooler.h): one key per
// printer under HKLM "System\CurrentControlSet\Control\Print\Printers", named
// by the printer, and one key per queued job under the printer's "Jobs" key.
// Used by trsm-spool and by tests that need printers.
#pragma once

#include <platform/win32.h>

#include <string>
#include <vector>

namespace trsm::tools {

struct PrinterSetup {
  std::string name;
  std::string port;
  std::string driver;
  DWORD attributes = 0;
};

struct JobSetup {
  std::string printer;  // the printer's name
  DWORD id = 0;
  std::string document;
  std::string datatype = "RAW";
  DWORD size = 0;
  DWORD status = 0;  // JOB_STATUS_* bits
  DWORD total_pages = 0;
  DWORD pages_printed = 0;
};

struct JobListing {
  DWORD id = 0;
  std::string document;
  DWORD size = 0;
  DWORD status = 0;
};

// Adds the printer, or sets its values again when it exists. Refused with
// ERROR_INVALID_NAME: an empty name, port or driver, a name with a backslash
// or longer than 255 characters.
LONG AddPrinter(const PrinterSetup& printer);

// Removes the printer with its jobs; ERROR_FILE_NOT_FOUND when it is not there.
LONG RemovePrinter(const std::string& name);

// Queues a job for an existing printer (ERROR_INVALID_PRINTER_NAME when
// there is none). Refused: id 0 (ERROR_INVALID_PARAMETER) and an id the
// printer already has (ERROR_ALREADY_EXISTS).
LONG AddJob(const JobSetup& job);

// Takes a job out of a printer's queue; ERROR_FILE_NOT_FOUND when it is not queued.
LONG RemoveJob(const std::string& printer, DWORD id);

// The jobs queued for a printer, in id order as text (the registry's order).
LONG ListJobs(const std::string& printer, std::vector<JobListing>& jobs);

}  // namespace trsm::tools

// The printers of the machine and their queued jobs, read from their
// registry keys (the layout is documented in platform/spooler.h).
#pragma once

#include <platform/types.h>

#include <optional>
#include <string>
#include <vector>

namespace trsm::platform {

struct PrinterRecord {
  std::string key;  // the printer's subkey under the printers key
  std::string name;
  std::string port;
  std::string driver;
  DWORD attributes = 0;
  std::vector<BYTE> dev_mode;  // empty when none is stored
  DWORD job_count = 0;
};

struct JobRecord {
  DWORD id = 0;
  std::string document;
  std::string datatype;
  DWORD status = 0;
  DWORD size = 0;
  DWORD total_pages = 0;
  DWORD pages_printed = 0;
};

// Fills `printers` in subkey name order; ERROR_SUCCESS also when the machine
// has no printers key, else the registry's error.
LONG ReadPrinters(std::vector<PrinterRecord>& printers);

// The printer whose "Name" is `name` (compared without case), if any.
std::optional<PrinterRecord> FindPrinter(const std::string& name);

// Job `id` of the printer with subkey `printer_key`, if it is queued.
std::optional<JobRecord> ReadJob(const std::string& printer_key, DWORD id);

// Takes job `id` out of the queue: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when
// it is not queued, or the registry's error.
LONG DeleteJob(const std::string& printer_key, DWORD id);

}  // namespace trsm::platform

// The printers of the machine, read from their registry keys.
#pragma once

#include <platform/types.h>

#include <string>
#include <vector>

namespace trsm::platform {

struct PrinterRecord {
  std::string name;
  std::string port;
  std::string driver;
  DWORD attributes = 0;
  std::vector<BYTE> dev_mode;  // empty when none is stored
};

// Fills `printers` in subkey name order; ERROR_SUCCESS also when the machine
// has no printers key, else the registry's error.
LONG ReadPrinters(std::vector<PrinterRecord>& printers);

}  // namespace trsm::platform

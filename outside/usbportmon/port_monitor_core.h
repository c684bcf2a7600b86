// What the two port monitor stand-ins share: a print monitor function table
// whose ports are the platform's port devices. Each monitor module defines
// kMonitorSettings and exports InitializeMonitorEx, which answers with
// InitializeMonitorTable.
#pragma once

#include <platform/win32.h>

#include <cstddef>

namespace trsm::monitor {

struct MonitorSettings {
  const char* monitor_name;
  const char* description;
  const char* port_prefix;   // the monitor's ports: this prefix (any case) and then
  size_t port_digits;        // exactly this many digits
  DWORD device_id_control;   // GetPrinterDataFromPort code of the device ID
  bool has_end_transfer;     // answers FIREWIRE_MONITOR_CONTROL_END_TRANSFER
};

// Defined by each monitor module.
extern const MonitorSettings kMonitorSettings;

// Fills all 13 entries. The four that the port service never calls
// (OpenPortEx, AddPort, ConfigurePort, DeletePort) answer FALSE with
// ERROR_NOT_SUPPORTED: ports come from the machine's devices, not from
// configuration. A null table fails with ERROR_INVALID_PARAMETER.
BOOL InitializeMonitorTable(MONITOR* table);

// Whether a port name is one of this monitor's.
bool IsMonitorPortName(const char* name);

}  // namespace trsm::monitor

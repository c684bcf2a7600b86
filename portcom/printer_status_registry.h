// What the port service publishes in the registry, so that other components
// can read a printer's state without talking to the port: per port whether it
// is monitored and connected and the printer's device ID, per model the
// monitoring state and the last status fields with their time. Also the
// short aliases of long port names and the two searches that find infrared
// and print-server ports.
//
// Every registry failure is silent: an update that cannot be made is left
// out, and the next cycle tries again.
#pragma once

#include "portcom/status_registry.h"

#include <cstddef>
#include <cstdint>

namespace trsm::portcom {

// Under HKEY_LOCAL_MACHINE.
inline constexpr const char* kStatusRootKey =
    "SOFTWARE\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\PrinterStatus";
inline constexpr const char* kPortAliasKey = "SOFTWARE\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\PortEntry";

// The three values a code stands for.
struct RegistryCodeValues {
  uint32_t port_monitoring;
  uint32_t port_connection;  // 0 not connected, 1 connected, 2 through the language monitor
  uint32_t monitoring;       // the model key's state
};
RegistryCodeValues ValuesForCode(int32_t code);

class PrinterStatusRegistry final : public StatusRegistry {
 public:
  void EnsurePortKey(const char* port, PortChannel& channel) override;
  void WritePortState(const char* port, int32_t code, const char* device_id, PortChannel& channel) override;
  void WriteModelState(int32_t code, const char* model, const char* driver, PortChannel& channel,
                       const char* port) override;
  void WriteDeviceId(const char* port, const char* device_id, PortChannel& channel) override;
  void RecordModel(const char* model, const char* driver) override;
  bool GetPortAlias(const char* port, char* alias, size_t alias_size) override;
  bool IsInfraredPort(const char* port) override;
  bool IsPrintServerPort(const char* port) override;
};

// Marks every port and model under the status root as not monitored; the
// service does this when it starts and when the session ends.
void ResetMonitoringValues();

// The real port a `PortEntry` alias stands for, into `port`; false when
// `name` is no alias.
bool LookUpPortAlias(const char* name, char* port, size_t port_size);

}  // namespace trsm::portcom

// fwportmon: the IEEE 1394 port monitor. Its ports are UVKV1394_nnn, each the
// printer (or printer simulator) that the port name maps to.
#include "port_monitor_core.h"

namespace trsm::monitor {

const MonitorSettings kMonitorSettings = {
    "fwportmon", "IEEE 1394 printer port", "UVKV1394_", 3, FIREWIRE_MONITOR_CONTROL_DEVICE_ID, true,
};

}  // namespace trsm::monitor

extern "C" TRSM_API BOOL WINAPI InitializeMonitorEx(LPSTR /*registry_root*/, MONITOR* table) {
  return trsm::monitor::InitializeMonitorTable(table);
}

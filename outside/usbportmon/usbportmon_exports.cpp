// usbportmon: the USB port monitor. Its ports are TRUSBPRNnn, each the USB
// printer (or printer simulator) that the port name maps to.
#include "port_monitor_core.h"

namespace trsm::monitor {

const MonitorSettings kMonitorSettings = {
    "usbportmon", "USB printer port", "TRUSBPRN", 2, USB_MONITOR_CONTROL_DEVICE_ID, false,
};

}  // namespace trsm::monitor

extern "C" TRSM_API BOOL WINAPI InitializeMonitorEx(LPSTR /*registry_root*/, MONITOR* table) {
  return trsm::monitor::InitializeMonitorTable(table);
}

// The monitor functions over the platform's port devices.
#include "port_monitor_core.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace trsm::monitor {
namespace {

// The error code that EnumPorts and StartDocPort set for a level other than 1 or 2.
constexpr DWORD kErrorInvalidLevel = 124;
// PortOf accepts a handle only when the record's first field holds this value.
constexpr uint32_t kPortTag = 0x54524F50;  // the monitor's own port records

// A level 1 port record is a single string pointer.
struct PORT_INFO_1A {
  LPSTR pName;
};

// The record that OpenPort hands out as the port HANDLE. It owns the device handle, and ClosePort
// closes the device and frees the record.
struct MonitorPort {
  uint32_t tag = kPortTag;
  HANDLE device = INVALID_HANDLE_VALUE;
  bool document_started = false;
};

// Every entry that takes a port handle starts here. Null, INVALID_HANDLE_VALUE and records without
// the tag are refused with ERROR_INVALID_HANDLE.
MonitorPort* PortOf(HANDLE handle) {
  auto* port = static_cast<MonitorPort*>(handle);
  if (!port || handle == INVALID_HANDLE_VALUE || port->tag != kPortTag) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return port;
}

BOOL FailWithParameter() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL Unsupported() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

// Keeps only the platform's port names that pass IsMonitorPortName, so the USB and the FireWire
// monitor each list only their own ports.
std::vector<std::string> MonitorPorts() {
  std::vector<std::string> ports;
  for (std::string& name : trsm::platform::PortNamesOfDevices())
    if (IsMonitorPortName(name.c_str())) ports.push_back(std::move(name));
  return ports;
}

// A two-call protocol: a call with no buffer, or one that is too small, fails with
// ERROR_INSUFFICIENT_BUFFER but still sets needed, and a second call with that size fills the
// buffer. returned is zeroed first, so every failing call reports no records.
BOOL WINAPI EnumPorts(LPSTR /*server*/, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                      LPDWORD returned) {
  if (!needed || !returned) return FailWithParameter();
  *returned = 0;
  if (level != 1 && level != 2) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  const std::vector<std::string> ports = MonitorPorts();
  // Records are laid out back to back at multiples of this size, and all strings follow the last
  // record.
  const size_t record = level == 1 ? sizeof(PORT_INFO_1A) : sizeof(PORT_INFO_2A);
  const std::string monitor = kMonitorSettings.monitor_name;
  const std::string description = kMonitorSettings.description;
  size_t total = 0;
  for (const std::string& port : ports) {
    // Example with 8-byte records at level 1: the ports TRUSBPRN01 and TRUSBPRN03 each need 8 + 10
    // + 1 bytes, so total is 38.
    total += record + port.size() + 1;
    if (level == 2) total += monitor.size() + 1 + description.size() + 1;
  }
  *needed = static_cast<DWORD>(total);
  // needed is already set, so the caller can retry with exactly that size.
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Records first, their strings after them, all in the caller's buffer.
  char* strings = reinterpret_cast<char*>(buffer) + record * ports.size();
  // Copies a string with its terminator to the next free byte, moves past it and returns where it
  // was written. It stays inside the buffer because total counted each string plus one.
  auto put = [&](const std::string& text) {
    char* at = strings;
    std::memcpy(at, text.c_str(), text.size() + 1);
    strings += text.size() + 1;
    return at;
  };
  for (size_t i = 0; i < ports.size(); ++i) {
    if (level == 1) {
      PORT_INFO_1A info{put(ports[i])};
      // memcpy stores the record without assuming the caller's buffer is aligned for it.
      std::memcpy(buffer + i * record, &info, sizeof info);
    } else {
      // The braced list evaluates the put calls left to right, so for each port its name, the
      // monitor name and the description are stored one after another. The monitor name and
      // description are stored again for every port, just as total counted them.
      PORT_INFO_2A info{put(ports[i]), put(monitor), put(description), PORT_TYPE_WRITE | PORT_TYPE_READ, 0};
      std::memcpy(buffer + i * record, &info, sizeof info);
    }
  }
  *returned = static_cast<DWORD>(ports.size());
  return TRUE;
}

// The name must be one of this monitor's before the platform opens the device. If OpenPortDevice
// fails, its error is left in place.
BOOL WINAPI OpenPort(LPSTR port_name, LPHANDLE handle) {
  if (!port_name || !handle) return FailWithParameter();
  if (!IsMonitorPortName(port_name)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  HANDLE device = trsm::platform::OpenPortDevice(port_name);
  if (device == INVALID_HANDLE_VALUE) return FALSE;  // the platform said why
  auto* port = new MonitorPort;
  port->device = device;
  *handle = port;
  return TRUE;
}

BOOL WINAPI OpenPortEx(LPSTR, LPSTR, LPHANDLE, MONITOR*) { return Unsupported(); }

// Only the level is checked; the printer name, job and document information are not read.
BOOL WINAPI StartDocPort(HANDLE handle, LPSTR /*printer_name*/, DWORD /*job_id*/, DWORD level, LPBYTE /*doc_info*/) {
  MonitorPort* port = PortOf(handle);
  if (!port) return FALSE;
  if (level != 1 && level != 2) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  port->document_started = true;
  return TRUE;
}

BOOL WINAPI WritePort(HANDLE handle, LPBYTE buffer, DWORD size, LPDWORD written) {
  MonitorPort* port = PortOf(handle);
  if (!port) return FALSE;
  // No OVERLAPPED is passed, so WriteFile returns only once the transfer has ended.
  return WriteFile(port->device, buffer, size, written, nullptr);
}

BOOL WINAPI ReadPort(HANDLE handle, LPBYTE buffer, DWORD size, LPDWORD read) {
  MonitorPort* port = PortOf(handle);
  if (!port) return FALSE;
  return ReadFile(port->device, buffer, size, read, nullptr);
}

BOOL WINAPI EndDocPort(HANDLE handle) {
  MonitorPort* port = PortOf(handle);
  if (!port) return FALSE;
  port->document_started = false;
  return TRUE;
}

// After this call the handle from OpenPort must not be used again.
BOOL WINAPI ClosePort(HANDLE handle) {
  MonitorPort* port = PortOf(handle);
  if (!port) return FALSE;
  CloseHandle(port->device);
  port->tag = 0;
  delete port;
  return TRUE;
}

BOOL WINAPI AddPort(LPSTR, HWND, LPSTR) { return Unsupported(); }
BOOL WINAPI ConfigurePort(LPSTR, HWND, LPSTR) { return Unsupported(); }
BOOL WINAPI DeletePort(LPSTR, HWND, LPSTR) { return Unsupported(); }

BOOL WINAPI GetPrinterDataFromPort(HANDLE handle, DWORD control_id, LPSTR /*value_name*/, LPBYTE /*in_buffer*/,
                                   DWORD /*in_size*/, LPBYTE out_buffer, DWORD out_size, LPDWORD returned) {
  MonitorPort* port = PortOf(handle);
  if (!port) return FALSE;
  // Zeroed first so that every failing path reports no bytes.
  if (returned) *returned = 0;
  if (control_id == kMonitorSettings.device_id_control)
    return DeviceIoControl(port->device, PORT_CONTROL_DEVICE_ID, nullptr, 0, out_buffer, out_size, returned,
                           nullptr);
  // Every transfer of this monitor has finished when its call returned, so
  // ending one has nothing left to do.
  if (control_id == FIREWIRE_MONITOR_CONTROL_END_TRANSFER && kMonitorSettings.has_end_transfer) return TRUE;
  return Unsupported();
}

// The port's time-outs, except the read multiplier: a monitor read ends
// when the printer has nothing more to send, and time per byte asked would
// keep an empty read of a large buffer waiting for half an hour.
BOOL WINAPI SetPortTimeOuts(HANDLE handle, LPCOMMTIMEOUTS timeouts, DWORD /*reserved*/) {
  MonitorPort* port = PortOf(handle);
  // A bad handle returns FALSE with ERROR_INVALID_HANDLE from PortOf; a valid port with null
  // time-outs fails with ERROR_INVALID_PARAMETER.
  if (!port || !timeouts) return port ? FailWithParameter() : FALSE;
  COMMTIMEOUTS applied = *timeouts;
  applied.ReadTotalTimeoutMultiplier = 0;
  return SetCommTimeouts(port->device, &applied);
}

}  // namespace

// The name must be exactly the prefix length plus port_digits long. With a prefix of 8 characters
// and 2 digits, the name must be 10 characters long, so a trailing colon already fails the length
// test. The prefix is compared in any case.
bool IsMonitorPortName(const char* name) {
  const size_t prefix = std::strlen(kMonitorSettings.port_prefix);
  if (!name || std::strlen(name) != prefix + kMonitorSettings.port_digits) return false;
  if (!trsm::platform::EqualsIgnoreCase(std::string_view(name, prefix), kMonitorSettings.port_prefix)) return false;
  // The length check above means this loop sees exactly port_digits characters.
  for (size_t i = prefix; name[i]; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

BOOL InitializeMonitorTable(MONITOR* table) {
  if (!table) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *table = MONITOR{EnumPorts,   OpenPort,      OpenPortEx, StartDocPort, WritePort,
                   ReadPort,    EndDocPort,    ClosePort,  AddPort,      ConfigurePort,
                   DeletePort,  GetPrinterDataFromPort,    SetPortTimeOuts};
  return TRUE;
}

}  // namespace trsm::monitor

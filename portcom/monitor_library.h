// The records of the two port monitor libraries, as the port operations of
// port_monitor.cpp find them.
//
// Layouts keep the fields of the 32-bit records in their order; the module
// handle, the link and the 13 table entries are pointers and 8 bytes wide
// here, so the size words hold the sizes on this platform (the USB record's
// 64 bytes become 120).
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

namespace trsm::portcom {

inline constexpr uint32_t kUsbLibraryTag = 0x424C5542;
inline constexpr uint32_t kFirewireLibraryTag = 0x4A4C5542;
inline constexpr const char* kUsbMonitorFile = "usbportmon.dll";
inline constexpr const char* kFirewireMonitorFile = "fwportmon.dll";

struct UsbLibraryRecord {
  uint32_t tag;
  uint32_t size;
  HMODULE module;
  MONITOR table;
};
static_assert(sizeof(UsbLibraryRecord) == 8 + 8 + 13 * 8);

struct FirewireLibraryRecord {
  uint32_t tag;
  uint32_t size;  // the fixed part and the file name with its NUL
  FirewireLibraryRecord* next;
  HMODULE module;
  MONITOR table;
  char file_name[1];  // as long as the name; the record is allocated to fit it
};

// The loaded libraries' tables; null while a library is not loaded.
const MONITOR* UsbMonitorTable();
const MONITOR* FirewireMonitorTable();

}  // namespace trsm::portcom

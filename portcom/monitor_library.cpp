// Loading and unloading the two port monitor libraries.
//
// The USB library is loaded at most once at a time, which a process-wide
// flag set with an interlocked exchange makes sure of. IEEE 1394 libraries
// sit in a list keyed by file name (compared without case) under a spin
// lock; only fwportmon is ever loaded through it, and only one attempt is
// made.
#include "portcom/monitor_library.h"
#include "portcom/port_access.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace trsm::portcom {
namespace {

// How long a waiter for the 1394 list lock sleeps between tries.
constexpr DWORD kListLockWaitMs = 50;

// Process-wide, as the libraries they stand for.
LONG g_usb_loaded = 0;
std::atomic<UsbLibraryRecord*> g_usb_record{nullptr};
LONG g_firewire_list_lock = 0;
FirewireLibraryRecord* g_firewire_list = nullptr;  // guarded by the list lock
std::atomic<FirewireLibraryRecord*> g_firewire_record{nullptr};
std::atomic<bool> g_firewire_tried{false};

class FirewireListLock {
 public:
  FirewireListLock() {
    while (InterlockedExchange(&g_firewire_list_lock, 1) != 0) Sleep(kListLockWaitMs);
  }
  ~FirewireListLock() { InterlockedExchange(&g_firewire_list_lock, 0); }
};

// Loads a monitor library and lets it fill `table`; the module, or null
// (with nothing left loaded) when any step fails.
HMODULE LoadMonitor(const char* file_name, MONITOR* table) {
  HMODULE module = LoadLibraryA(file_name);
  if (!module) return nullptr;
  auto initialize = reinterpret_cast<InitializeMonitorExProc>(GetProcAddress(module, "InitializeMonitorEx"));
  if (!initialize || !initialize(nullptr, table)) {
    FreeLibrary(module);
    return nullptr;
  }
  return module;
}

bool SameFileName(const char* a, const char* b) { return trsm::platform::EqualsIgnoreCase(a, b); }

}  // namespace

int LoadUsbMonitor() {
  if (InterlockedExchange(&g_usb_loaded, 1) == 1) return -1;
  auto* record = static_cast<UsbLibraryRecord*>(std::calloc(1, sizeof(UsbLibraryRecord)));
  if (record) {
    record->tag = kUsbLibraryTag;
    record->size = sizeof(UsbLibraryRecord);
    record->module = LoadMonitor(kUsbMonitorFile, &record->table);
  }
  if (!record || !record->module) {
    std::free(record);
    InterlockedExchange(&g_usb_loaded, 0);
    return -1;
  }
  g_usb_record.store(record);
  return 0;
}

bool UsbMonitorLoaded() { return g_usb_record.load() != nullptr; }

const MONITOR* UsbMonitorTable() {
  UsbLibraryRecord* record = g_usb_record.load();
  return record ? &record->table : nullptr;
}

bool EnumerateUsbPorts() {
  if (!UsbMonitorLoaded() && LoadUsbMonitor() != 0) return false;
  const MONITOR* table = UsbMonitorTable();
  if (!table || !table->pfnEnumPorts) return false;
  DWORD needed = 0;
  DWORD returned = 0;
  if (table->pfnEnumPorts(nullptr, 2, nullptr, 0, &needed, &returned) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  std::vector<BYTE> ports(needed);
  return table->pfnEnumPorts(nullptr, 2, ports.data(), needed, &needed, &returned) != FALSE;
}

void UnloadUsbMonitor() {
  UsbLibraryRecord* record = g_usb_record.exchange(nullptr);
  if (record) {
    FreeLibrary(record->module);
    std::free(record);
  }
  InterlockedExchange(&g_usb_loaded, 0);
}

int LoadFirewireMonitor() {
  if (g_firewire_record.load()) return 0;
  if (g_firewire_tried.exchange(true)) return -1;
  FirewireLibraryRecord* record = nullptr;
  {
    FirewireListLock lock;
    for (FirewireLibraryRecord* at = g_firewire_list; at; at = at->next)
      if (SameFileName(at->file_name, kFirewireMonitorFile)) record = at;
    if (!record) {
      const size_t name_bytes = std::strlen(kFirewireMonitorFile) + 1;
      const size_t size = offsetof(FirewireLibraryRecord, file_name) + name_bytes;
      record = static_cast<FirewireLibraryRecord*>(std::calloc(1, size));
      if (!record) return -1;
      record->tag = kFirewireLibraryTag;
      record->size = static_cast<uint32_t>(size);
      std::memcpy(record->file_name, kFirewireMonitorFile, name_bytes);
      record->next = g_firewire_list;
      g_firewire_list = record;
    }
  }
  if (!record->module) record->module = LoadMonitor(record->file_name, &record->table);
  if (!record->module) {
    FirewireListLock lock;
    for (FirewireLibraryRecord** link = &g_firewire_list; *link; link = &(*link)->next) {
      if (*link == record) {
        *link = record->next;
        break;
      }
    }
    std::free(record);
    return -1;
  }
  g_firewire_record.store(record);
  return 0;
}

const MONITOR* FirewireMonitorTable() {
  FirewireLibraryRecord* record = g_firewire_record.load();
  return record ? &record->table : nullptr;
}

void UnloadFirewireMonitor() {
  FirewireLibraryRecord* record = g_firewire_record.exchange(nullptr);
  g_firewire_tried.store(false);
  if (!record || record->tag != kFirewireLibraryTag) return;
  {
    FirewireListLock lock;
    for (FirewireLibraryRecord** link = &g_firewire_list; *link; link = &(*link)->next) {
      if (*link == record) {
        *link = record->next;
        break;
      }
    }
  }
  FreeLibrary(record->module);
  record->tag = 0;
  std::free(record);
}

}  // namespace trsm::portcom

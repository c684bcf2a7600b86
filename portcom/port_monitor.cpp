// USB and IEEE 1394 ports: the monitor library's port, opened with
// OpenPort, StartDocPort (level 2, a zeroed document record) and
// SetPortTimeOuts, used through WritePort, ReadPort and
// GetPrinterDataFromPort, and closed with EndDocPort and ClosePort.
//
// The handle the operations pass around is an open port record. Records come
// from a fixed set, claimed on open and given back on close, so that opening
// a port in every poll cycle allocates nothing.
#include "portcom/monitor_library.h"
#include "portcom/port_access.h"
#include "portcom/reply_framing.h"
#include "portcom/reply_reading.h"

#include <cstring>

namespace trsm::portcom {
namespace {

constexpr uint32_t kUsbPortTag = 0x42535542;
constexpr uint32_t kFirewirePortTag = 0x4A535542;
constexpr int kMonitorWaitSteps = 15;
// More ports open at one moment than this is not a machine we serve.
constexpr size_t kOpenPortRecords = 64;

struct OpenPortRecord {
  uint32_t tag;
  uint32_t size;
  HANDLE monitor_port;
  const MONITOR* library;
  char port_name[256];
};
// 272 bytes with 32-bit pointers; the port handle and library link are 8 bytes here.
static_assert(sizeof(OpenPortRecord) == 4 + 4 + 8 + 8 + 256);

OpenPortRecord g_records[kOpenPortRecords];
LONG g_record_claimed[kOpenPortRecords];

OpenPortRecord* ClaimRecord(uint32_t tag) {
  for (size_t i = 0; i < kOpenPortRecords; ++i) {
    if (InterlockedCompareExchange(&g_record_claimed[i], 1, 0) == 0) {
      OpenPortRecord* record = &g_records[i];
      std::memset(record, 0, sizeof *record);
      record->tag = tag;
      record->size = sizeof *record;
      return record;
    }
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

void ReleaseRecord(OpenPortRecord* record) {
  record->tag = 0;
  InterlockedExchange(&g_record_claimed[record - g_records], 0);
}

struct MonitorKind {
  uint32_t port_tag;
  DWORD device_id_control;
  bool strip_colon;  // USB names lose a trailing colon; IEEE 1394 names go as they are
  const MONITOR* (*table)();
};

constexpr MonitorKind kUsb = {kUsbPortTag, USB_MONITOR_CONTROL_DEVICE_ID, true, UsbMonitorTable};
constexpr MonitorKind kFirewire = {kFirewirePortTag, FIREWIRE_MONITOR_CONTROL_DEVICE_ID, false,
                                   FirewireMonitorTable};

// The record behind a handle, or null for a null, invalid or mistagged one.
OpenPortRecord* RecordOf(const MonitorKind& kind, HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  auto* record = static_cast<OpenPortRecord*>(handle);
  return record->tag == kind.port_tag ? record : nullptr;
}

BOOL Open(const MonitorKind& kind, const char* port_name, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  const MONITOR* table = kind.table();
  if (!table || !table->pfnOpenPort || !table->pfnStartDocPort) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  OpenPortRecord* record = ClaimRecord(kind.port_tag);
  if (!record) return FALSE;
  record->library = table;
  size_t length = std::min(std::strlen(port_name), sizeof record->port_name - 1);
  if (kind.strip_colon && length > 0 && port_name[length - 1] == ':') --length;
  std::memcpy(record->port_name, port_name, length);
  record->port_name[length] = '\0';
  if (!table->pfnOpenPort(record->port_name, &record->monitor_port)) {
    ReleaseRecord(record);
    return FALSE;
  }
  DOC_INFO_2A document{};
  if (!table->pfnStartDocPort(record->monitor_port, nullptr, 0, 2, reinterpret_cast<LPBYTE>(&document))) {
    DWORD error = GetLastError();
    if (table->pfnClosePort) table->pfnClosePort(record->monitor_port);
    ReleaseRecord(record);
    SetLastError(error);
    return FALSE;
  }
  if (table->pfnSetPortTimeOuts) {
    COMMTIMEOUTS timeouts = kMonitorPortTimeouts;
    table->pfnSetPortTimeOuts(record->monitor_port, &timeouts, 0);
  }
  *handle = record;
  return TRUE;
}

BOOL Write(const MonitorKind& kind, HANDLE handle, const uint8_t* data, DWORD length, DWORD* written,
           int write_mode, const AbortFlag* abort_flag) {
  if (written) *written = 0;
  OpenPortRecord* record = RecordOf(kind, handle);
  if (!record || !record->library->pfnWritePort) return FALSE;
  auto write_once = [&](const uint8_t* bytes, DWORD count, DWORD* taken) {
    return record->library->pfnWritePort(record->monitor_port, const_cast<LPBYTE>(bytes), count, taken);
  };
  return WriteWithAttempts(write_once, data, length, written, write_mode, abort_flag, kMonitorWaitSteps,
                           /*stop_on_abort=*/true);
}

// One ReadPort, ended as soon as the reply is whole. The read is taken in
// pieces when the monitor lets its time-outs be set; each piece waits what
// is left of the port's time-outs for its first bytes and answers at once
// with them, and the port's time-outs are put back after. The total is the
// constant alone, as the monitor applies it.
DWORD ReadOnce(const OpenPortRecord& record, uint8_t* buffer, DWORD size, const ReplyKeys* expected) {
  const MONITOR& library = *record.library;
  DWORD count = 0;
  if (!library.pfnSetPortTimeOuts) {
    library.pfnReadPort(record.monitor_port, buffer, size, &count);
    return std::min(count, size);
  }
  auto read_piece = [&](uint8_t* at, DWORD room, DWORD wait_ms, DWORD* arrived) {
    COMMTIMEOUTS piece = PieceTimeouts(kMonitorPortTimeouts, wait_ms);
    if (!library.pfnSetPortTimeOuts(record.monitor_port, &piece, 0)) return false;
    *arrived = 0;
    const BOOL ok = library.pfnReadPort(record.monitor_port, at, room, arrived);
    *arrived = std::min(*arrived, room);
    // A failed read that still reported bytes hands them on, as one read would.
    return ok || *arrived > 0;
  };
  const ReadLimits limits{kMonitorPortTimeouts.ReadIntervalTimeout, kMonitorPortTimeouts.ReadTotalTimeoutConstant};
  ReadReply(read_piece, buffer, size, limits, expected, &count);
  COMMTIMEOUTS timeouts = kMonitorPortTimeouts;
  library.pfnSetPortTimeOuts(record.monitor_port, &timeouts, 0);
  return count;
}

BOOL Read(const MonitorKind& kind, HANDLE handle, uint8_t* buffer, DWORD size, DWORD* length,
          uint32_t model_flags, const ReplyKeys* expected) {
  *length = 0;
  OpenPortRecord* record = RecordOf(kind, handle);
  if (!record || !record->library->pfnReadPort) return FALSE;
  std::memset(buffer, 0, size);
  DWORD count = ReadOnce(*record, buffer, size, expected);
  if ((model_flags & 0x00800000u) && count == 0) count = ReadOnce(*record, buffer, size, expected);
  // A failed read still counts: whatever the monitor reported goes to the
  // framing, which finds fewer than 3 bytes empty.
  *length = static_cast<DWORD>(AssembleReply(std::span(buffer, count)));
  return TRUE;
}

BOOL Close(const MonitorKind& kind, HANDLE handle) {
  OpenPortRecord* record = RecordOf(kind, handle);
  if (!record) return FALSE;
  if (record->library->pfnEndDocPort) record->library->pfnEndDocPort(record->monitor_port);
  if (record->library->pfnClosePort) record->library->pfnClosePort(record->monitor_port);
  ReleaseRecord(record);
  return TRUE;
}

BOOL DeviceId(const MonitorKind& kind, HANDLE handle, char* buffer, DWORD size, DWORD* length) {
  *length = 0;
  OpenPortRecord* record = RecordOf(kind, handle);
  if (!record || !record->library->pfnGetPrinterDataFromPort) return FALSE;
  return record->library->pfnGetPrinterDataFromPort(record->monitor_port, kind.device_id_control, nullptr, nullptr,
                                                     0, reinterpret_cast<LPBYTE>(buffer), size, length);
}

BOOL EndTransfer(HANDLE handle) {
  OpenPortRecord* record = RecordOf(kFirewire, handle);
  if (!record || !record->library->pfnGetPrinterDataFromPort) return FALSE;
  DWORD returned = 0;
  return record->library->pfnGetPrinterDataFromPort(record->monitor_port, FIREWIRE_MONITOR_CONTROL_END_TRANSFER,
                                                     nullptr, nullptr, 0, nullptr, 0, &returned);
}

template <const MonitorKind& kind>
struct Operations {
  static BOOL OpenPort(const char* port_name, HANDLE* handle, const char*) { return Open(kind, port_name, handle); }
  static BOOL WritePort(HANDLE handle, const uint8_t* data, DWORD length, DWORD* written, int write_mode,
                        const AbortFlag* abort_flag) {
    return Write(kind, handle, data, length, written, write_mode, abort_flag);
  }
  static BOOL ReadPort(HANDLE handle, uint8_t* buffer, DWORD size, DWORD* length, uint32_t model_flags,
                       const ReplyKeys* expected) {
    return Read(kind, handle, buffer, size, length, model_flags, expected);
  }
  static BOOL ClosePort(HANDLE handle) { return Close(kind, handle); }
  static BOOL PortDeviceId(HANDLE handle, char* buffer, DWORD size, DWORD* length) {
    return DeviceId(kind, handle, buffer, size, length);
  }
};

}  // namespace

const PortOperations kUsbOperations = {Operations<kUsb>::OpenPort, Operations<kUsb>::WritePort,
                                       Operations<kUsb>::ReadPort, Operations<kUsb>::ClosePort,
                                       Operations<kUsb>::PortDeviceId, nullptr};
const PortOperations kFirewireOperations = {Operations<kFirewire>::OpenPort, Operations<kFirewire>::WritePort,
                                            Operations<kFirewire>::ReadPort, Operations<kFirewire>::ClosePort,
                                            Operations<kFirewire>::PortDeviceId, EndTransfer};

const PortOperations* OperationsForKind(int32_t kind) {
  switch (kind) {
    case 1: return &kParallelOperations;
    case 3: return &kUsbOperations;
    case 5: return &kFirewireOperations;
    default: return nullptr;
  }
}

}  // namespace trsm::portcom

// The port access layer: per port kind, the five operations a poll cycle
// uses (open, write, read, close, device ID, plus end-transfer for IEEE 1394),
// and the two port monitor libraries that serve USB and IEEE 1394 ports.
//
// Parallel ports are device files opened with CreateFileA. USB and IEEE 1394
// ports go through the 13-entry function table that the monitor library's
// InitializeMonitorEx fills; their handle is an open port record checked by
// its tag in every operation.
#pragma once

#include <platform/win32.h>

#include <atomic>
#include <cstdint>

namespace trsm::portcom {

// Write modes: the attempts already used; 0 allows three attempts, 2 one.
inline constexpr int kWriteThreeAttempts = 0;
inline constexpr int kWriteOneAttempt = 2;

// The flag that makes a write or read give up early: 1 while the worker is
// being paused or stopped.
using AbortFlag = std::atomic<int32_t>;

struct ReplyKeys;

struct PortOperations {
  BOOL (*open)(const char* port_name, HANDLE* handle, const char* printer_name);
  BOOL (*write)(HANDLE handle, const uint8_t* data, DWORD length, DWORD* written, int write_mode,
                const AbortFlag* abort_flag);
  // Reads one reply into `buffer` (zeroed first) and reassembles its chunks
  // in place; `length` is 0 when the data does not frame. The read ends as
  // soon as the bytes are a whole reply to a request for the keys `expected`
  // (may be null), else on the port's time-outs.
  BOOL (*read)(HANDLE handle, uint8_t* buffer, DWORD size, DWORD* length, uint32_t model_flags,
               const ReplyKeys* expected);
  // Ignores an invalid handle.
  BOOL (*close)(HANDLE handle);
  BOOL (*device_id)(HANDLE handle, char* buffer, DWORD size, DWORD* length);
  // IEEE 1394 only; null for the other kinds.
  BOOL (*end_transfer)(HANDLE handle);
};

extern const PortOperations kParallelOperations;
extern const PortOperations kUsbOperations;
extern const PortOperations kFirewireOperations;

// The operations of a port kind: parallel, USB and IEEE 1394 have them;
// every other kind is never opened and has none.
const PortOperations* OperationsForKind(int32_t kind);

// The time-outs given to a monitor port when it is opened.
inline constexpr COMMTIMEOUTS kMonitorPortTimeouts = {500, 1988, 500, 500, 1000};

// --- the monitor libraries ---------------------------------------------------

// Loads usbportmon and fills its function table. -1 when the library is
// already loaded (nothing is loaded again) or cannot be loaded, 0 when it
// was loaded now.
int LoadUsbMonitor();
// Whether the USB monitor's table is there.
bool UsbMonitorLoaded();
// Makes sure the USB library is loaded, then lets it find its devices by
// asking for its ports (level 2): first for the size, then with a buffer of
// that size. The list itself is not used. False when a step failed.
bool EnumerateUsbPorts();
void UnloadUsbMonitor();

// Loads fwportmon through the keyed list of IEEE 1394 library records,
// once: a failed load is not retried. -1 when it failed now or earlier,
// 0 when it is loaded.
int LoadFirewireMonitor();
void UnloadFirewireMonitor();

// --- shared by the kinds -----------------------------------------------------

// Writes with attempts: from `write_mode` up to three, waiting `wait_steps`
// x 100 ms after each failed attempt but the last and returning at once
// when the abort flag is 1 during a wait; with `stop_on_abort` the loop
// also stops before an attempt when the flag is 1. Success only when the
// last write took everything asked of it; `written` is the total.
template <class WriteOnce>
BOOL WriteWithAttempts(WriteOnce write_once, const uint8_t* data, DWORD length, DWORD* written, int write_mode,
                       const AbortFlag* abort_flag, int wait_steps, bool stop_on_abort);

}  // namespace trsm::portcom

#include "portcom/write_attempts.inl"

// The poll channel: what one poll cycle needs to know and remembers about a
// port, kept per port entry and per LST entry. Every buffer has its fixed
// size, so a cycle allocates nothing.
#pragma once

#include "portcom/device_id.h"
#include "portcom/field_table.h"
#include "portcom/port_access.h"
#include "portcom/request_framing.h"

#include <platform/win32.h>

#include <atomic>
#include <cstdint>

namespace trsm::portcom {

// A reply read by a cycle: up to 1024 bytes and room for the NUL after them.
inline constexpr size_t kReplyReadBytes = 1024;
inline constexpr size_t kReplyBufferBytes = kReplyReadBytes + 1;
inline constexpr size_t kDeviceIdBytes = 1025;
inline constexpr size_t kStatusTextBytes = 1026;
inline constexpr size_t kModelNameBytes = 260;
inline constexpr size_t kAliasBytes = 11;

struct PortChannel {
  int32_t kind = 0;
  const PortOperations* operations = nullptr;
  int32_t registry_classification = 0;
  // Set by the window thread while it pauses or stops the worker; the port
  // operations give up their waits when it is 1.
  AbortFlag abort{0};
  // 1 once a reply with all required content has come; read by the window
  // thread while the worker runs, so shared.
  std::atomic<int32_t> reply_complete{0};

  uint16_t request_length = 0;
  uint8_t request[kMaxRequestBytes] = {};
  uint32_t model_flags = 0;
  char expected_model[kModelNameBytes] = {};
  DeviceIdInfo device_info;
  char device_id[kDeviceIdBytes] = {};  // the last device ID read, NUL-terminated

  // Guarded by the port entry's result lock while a worker runs (see
  // result_lock).
  FieldTable table;
  FieldTable parked_table;  // the status monitor's table while the language monitor holds the port

  // Tick counts; 0 means not set.
  DWORD printer_missing_since = 0;
  DWORD last_good_device_id = 0;
  std::atomic<DWORD> parallel_wait_since{0};

  // What was last published in the registry.
  char registry_text[kStatusTextBytes] = {};
  int16_t registry_code = 0;
  char registry_device_id[kDeviceIdBytes] = {};
  char alias[kAliasBytes] = {};
  int32_t use_alias = 0;

  int32_t no_reply_count = 0;      // IEEE 1394 only
  int32_t open_failure_count = 0;  // IEEE 1394 only

  // The port entry's result lock, which a cycle takes where it touches the
  // field table; null for a channel only the window thread uses.
  CRITICAL_SECTION* result_lock = nullptr;
};

// Holds a channel's result lock, when it has one, for a scope.
class ResultLock {
 public:
  explicit ResultLock(const PortChannel& channel) : lock_(channel.result_lock) {
    if (lock_) EnterCriticalSection(lock_);
  }
  ~ResultLock() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  ResultLock(const ResultLock&) = delete;
  ResultLock& operator=(const ResultLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// Sets the channel's kind and the operations that go with it.
void AssignKind(PortChannel& channel, int32_t kind);

// Copies a request block's command, flags and expected model into the channel.
void TakeRequest(PortChannel& channel, const uint8_t* command, size_t command_length, uint32_t model_flags,
                 const char* expected_model, size_t expected_model_length);

}  // namespace trsm::portcom

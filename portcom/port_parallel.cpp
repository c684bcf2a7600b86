// Parallel ports: device files behind CreateFileA, with the port's write and
// read time-outs shortened for each call and put back after it.
#include "portcom/port_access.h"
#include "portcom/reply_framing.h"
#include "portcom/reply_reading.h"

#include <cstring>

namespace trsm::portcom {
namespace {

constexpr int kParallelWaitSteps = 40;
constexpr DWORD kWriteTotalMs = 200;
constexpr DWORD kReadTotalMs = 300;

bool Usable(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

// Runs `call` with one time-out constant changed, then restores the port's
// time-outs. False, without calling, when they cannot be read or set.
template <class Call>
bool WithTimeout(HANDLE handle, DWORD COMMTIMEOUTS::*member, DWORD milliseconds, Call call) {
  COMMTIMEOUTS saved;
  if (!GetCommTimeouts(handle, &saved)) return false;
  COMMTIMEOUTS changed = saved;
  changed.*member = milliseconds;
  if (!SetCommTimeouts(handle, &changed)) return false;
  bool result = call();
  SetCommTimeouts(handle, &saved);
  return result;
}

BOOL Open(const char* port_name, HANDLE* handle, const char* /*printer_name*/) {
  *handle = CreateFileA(port_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  return *handle != INVALID_HANDLE_VALUE;
}

BOOL Write(HANDLE handle, const uint8_t* data, DWORD length, DWORD* written, int write_mode,
           const AbortFlag* abort_flag) {
  if (written) *written = 0;
  if (!Usable(handle)) return FALSE;
  BOOL result = FALSE;
  bool ran = WithTimeout(handle, &COMMTIMEOUTS::WriteTotalTimeoutConstant, kWriteTotalMs, [&] {
    auto write_once = [&](const uint8_t* bytes, DWORD count, DWORD* taken) {
      return WriteFile(handle, bytes, count, taken, nullptr);
    };
    result = WriteWithAttempts(write_once, data, length, written, write_mode, abort_flag, kParallelWaitSteps,
                               /*stop_on_abort=*/false);
    return true;
  });
  return ran && result;
}

BOOL Read(HANDLE handle, uint8_t* buffer, DWORD size, DWORD* length, uint32_t /*model_flags*/,
          const ReplyKeys* expected) {
  *length = 0;
  if (!Usable(handle)) return FALSE;
  std::memset(buffer, 0, size);
  COMMTIMEOUTS saved;
  if (!GetCommTimeouts(handle, &saved)) return FALSE;
  // The port's own interval with the read's 300 ms in total, taken in
  // pieces so that a whole reply ends the read at once.
  const ReadLimits limits{saved.ReadIntervalTimeout == MAXDWORD ? 0 : saved.ReadIntervalTimeout, kReadTotalMs};
  auto read_piece = [&](uint8_t* at, DWORD room, DWORD wait_ms, DWORD* count) {
    COMMTIMEOUTS piece = PieceTimeouts(saved, wait_ms);
    return SetCommTimeouts(handle, &piece) && ReadFile(handle, at, room, count, nullptr);
  };
  DWORD count = 0;
  const bool ok = ReadReply(read_piece, buffer, size, limits, expected, &count);
  SetCommTimeouts(handle, &saved);
  if (!ok) return FALSE;
  *length = static_cast<DWORD>(AssembleReply(std::span(buffer, count)));
  return TRUE;
}

BOOL Close(HANDLE handle) {
  if (!Usable(handle)) return FALSE;
  return CloseHandle(handle);
}

BOOL DeviceId(HANDLE handle, char* buffer, DWORD size, DWORD* length) {
  *length = 0;
  if (!Usable(handle)) return FALSE;
  return DeviceIoControl(handle, PORT_CONTROL_DEVICE_ID, nullptr, 0, buffer, size, length, nullptr);
}

}  // namespace

const PortOperations kParallelOperations = {Open, Write, Read, Close, DeviceId, nullptr};

}  // namespace trsm::portcom

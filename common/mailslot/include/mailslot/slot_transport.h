// Writing one message to a mailslot and reading the next one, as every
// sender and reader of the system does it.
//
// Writers open the slot per message and close it after the write; a slot
// that nobody created cannot be opened, and the message is then dropped.
// Readers never block: they first ask for the size of the next message.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <span>
#include <string>

namespace trsm::mailslot {

// Closes a handle when it goes.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Creates the slot `name` with no size limit and an infinite read time-out.
// Invalid when it cannot be made (ERROR_ALREADY_EXISTS when another reader has it).
ScopedHandle CreateSlot(const std::string& name);

// Opens `name` for writing (share read, plus share write when asked), writes
// `message` whole and closes it. False when the slot does not exist or the
// write fails.
bool WriteToSlot(const std::string& name, std::span<const uint8_t> message, DWORD share_mode = FILE_SHARE_READ);

// Reads the next message of `slot` into `buffer`, which is zeroed first,
// keeping at most `limit` bytes of it (1024 for every reader of the system):
// 0 when no message waits (or the slot is not valid), 1 when one was read.
// A longer message is still taken whole from the slot and then cut, so it
// cannot block the messages behind it.
int ReadNextMessage(HANDLE slot, std::span<uint8_t> buffer, size_t limit);

}  // namespace trsm::mailslot

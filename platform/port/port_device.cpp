// The time-out rules that every port device shares: how long a read waits
// for the first bytes and for those that follow, and how long a write waits
// for the device to take its bytes.
#include "port/port_device.h"

#include "core/last_error.h"

#include <algorithm>

namespace trsm::platform {

PortDeadline DeadlineAfter(uint64_t milliseconds) {
  return PortClock::now() + std::chrono::milliseconds(milliseconds);
}

PortDeadline Earlier(const PortDeadline& a, const PortDeadline& b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

int PollTimeout(const PortDeadline& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - PortClock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
}

COMMTIMEOUTS PortDevice::Timeouts() {
  std::lock_guard lock(mutex_);
  return timeouts_;
}

void PortDevice::SetTimeouts(const COMMTIMEOUTS& timeouts) {
  std::lock_guard lock(mutex_);
  timeouts_ = timeouts;
}

namespace {

// The total time-out of an operation on `bytes` bytes; none when both parts are 0.
PortDeadline TotalDeadline(DWORD multiplier, DWORD constant, DWORD bytes) {
  uint64_t total = static_cast<uint64_t>(multiplier) * bytes + constant;
  if (total == 0) return std::nullopt;
  return DeadlineAfter(total);
}

}  // namespace

BOOL PortDevice::Read(void* buffer, DWORD to_read, DWORD* read) {
  auto* out = static_cast<uint8_t*>(buffer);
  const COMMTIMEOUTS t = Timeouts();
  const bool answer_at_once =
      t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
  const PortDeadline total = answer_at_once ? DeadlineAfter(0)
                                            : TotalDeadline(t.ReadTotalTimeoutMultiplier,
                                                            t.ReadTotalTimeoutConstant, to_read);
  DWORD got = 0;
  PortDeadline gap;  // the interval time-out, counted from the last arrival
  while (got < to_read) {
    long taken = TakeArrived(out + got, to_read - got);
    if (taken < 0) {
      if (read) *read = got;
      return got > 0 ? TRUE : FALSE;  // what came before the device hung up still counts
    }
    if (taken > 0) {
      got += static_cast<DWORD>(taken);
      if (got >= to_read) break;
      // After the first bytes: MAXDWORD takes what is there, an interval
      // bounds the gap to the next arrival, and the total bounds it all.
      if (t.ReadIntervalTimeout == MAXDWORD) break;
      if (t.ReadIntervalTimeout) gap = DeadlineAfter(t.ReadIntervalTimeout);
    }
    // Checked on every turn: a device may say "wait" without ever waiting.
    const PortDeadline until = got == 0 ? total : Earlier(gap, total);
    if (until && PortClock::now() >= *until) break;
    if (!WaitForArrival(until)) break;
  }
  if (read) *read = got;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL PortDevice::Write(const void* buffer, DWORD to_write, DWORD* written) {
  const COMMTIMEOUTS t = Timeouts();
  const PortDeadline deadline =
      TotalDeadline(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, to_write);
  long sent = to_write ? Send(static_cast<const uint8_t*>(buffer), to_write, deadline) : 0;
  if (sent < 0) {
    if (written) *written = 0;
    return FALSE;
  }
  if (written) *written = static_cast<DWORD>(sent);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace trsm::platform

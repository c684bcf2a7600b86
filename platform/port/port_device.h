// Port devices behind HANDLE values: the common time-out rules and the two
// ways a port reaches a printer (a simulator link or a Linux device node).
#pragma once

#include <platform/port.h>

#include "core/io_object.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trsm::platform {

using PortClock = std::chrono::steady_clock;

// A moment by which an operation gives up; none means wait without limit.
using PortDeadline = std::optional<PortClock::time_point>;

PortDeadline DeadlineAfter(uint64_t milliseconds);
PortDeadline Earlier(const PortDeadline& a, const PortDeadline& b);
// Milliseconds left until the deadline for poll(): -1 for none, 0 when past.
int PollTimeout(const PortDeadline& deadline);

class PortDevice : public IoObject {
 public:
  COMMTIMEOUTS Timeouts();
  void SetTimeouts(const COMMTIMEOUTS& timeouts);

  BOOL Read(void* buffer, DWORD to_read, DWORD* read) final;
  BOOL Write(const void* buffer, DWORD to_write, DWORD* written) final;
  // The device ID text without its length bytes; FALSE with the last error
  // when the device has none or does not answer.
  virtual BOOL ReadDeviceId(char* buffer, DWORD size, DWORD* returned) = 0;

 protected:
  // Copies what has arrived (at most `size`) without waiting: the count, 0
  // when nothing is there, -1 with the last error when the device failed or
  // hung up and nothing is left.
  virtual long TakeArrived(uint8_t* buffer, size_t size) = 0;
  // Waits until something has arrived or the deadline passes; false on time-out.
  virtual bool WaitForArrival(const PortDeadline& deadline) = 0;
  // Hands bytes to the device by the deadline: the count taken, or -1 with
  // the last error when the device failed.
  virtual long Send(const uint8_t* data, size_t size, const PortDeadline& deadline) = 0;

 private:
  std::mutex mutex_;
  COMMTIMEOUTS timeouts_{0, 0, 5000, 0, 5000};
};

// Opens a simulator socket; nullptr with the last error set.
std::shared_ptr<PortDevice> OpenSimulatorLink(const std::string& socket_path);
// Opens a device node; nullptr with the last error set.
std::shared_ptr<PortDevice> OpenDeviceNode(const std::string& path);

}  // namespace trsm::platform

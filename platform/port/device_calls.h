// The system calls a device node port makes, behind one small interface so
// that tests can stand in for the kernel's printer drivers (their answers to
// open, read, write, poll and ioctl) and still run the real port code.
#pragma once

#include <platform/types.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace trsm::platform {

// Each call answers as its system call does: -1 with errno on failure.
class DeviceCalls {
 public:
  virtual ~DeviceCalls() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual int Poll(pollfd* entries, nfds_t count, int timeout_ms) = 0;
  virtual int Fstat(int fd, struct stat* info) = 0;
  virtual int Flock(int fd, int operation) = 0;
};

// The calls device nodes use: the kernel's unless a test has put others in place.
DeviceCalls& CurrentDeviceCalls();

// Puts `calls` in place of the kernel's for every device node opened from
// now on (null puts the kernel's back) and answers what was in place.
// Tests only: a node keeps the calls it was opened with.
TRSM_API DeviceCalls* ReplaceDeviceCalls(DeviceCalls* calls);

}  // namespace trsm::platform

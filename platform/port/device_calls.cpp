// The kernel's system calls for device nodes, and the one place a test may
// put its own in their stead.
#include "port/device_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace trsm::platform {
namespace {

class KernelCalls final : public DeviceCalls {
 public:
  int Open(const char* path, int flags) override { return ::open(path, flags); }
  int Close(int fd) override { return ::close(fd); }
  ssize_t Read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
  ssize_t Write(int fd, const void* data, size_t size) override { return ::write(fd, data, size); }
  int Ioctl(int fd, unsigned long request, void* argument) override { return ::ioctl(fd, request, argument); }
  int Poll(pollfd* entries, nfds_t count, int timeout_ms) override { return ::poll(entries, count, timeout_ms); }
  int Fstat(int fd, struct stat* info) override { return ::fstat(fd, info); }
  int Flock(int fd, int operation) override { return ::flock(fd, operation); }
};

KernelCalls g_kernel_calls;
// The test seam: null while the kernel's calls are in place.
std::atomic<DeviceCalls*> g_replaced_calls{nullptr};

}  // namespace

DeviceCalls& CurrentDeviceCalls() {
  DeviceCalls* replaced = g_replaced_calls.load();
  return replaced ? *replaced : g_kernel_calls;
}

DeviceCalls* ReplaceDeviceCalls(DeviceCalls* calls) { return g_replaced_calls.exchange(calls); }

}  // namespace trsm::platform

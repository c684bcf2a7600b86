// A port whose printer sits behind a Linux device node: a USB printer of the
// usblp driver, a parallel port of the lp driver, or another character
// device. Reads and writes never block; poll() keeps the time-outs.
#include "port/port_device.h"
#include "port/parport_device_id.h"

#include "core/last_error.h"
#include "core/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace trsm::platform {
namespace {

// Character-device majors of the two printer drivers.
constexpr unsigned kParallelPrinterMajor = 6;
constexpr unsigned kUsbPrinterMajor = 180;

// The usblp driver's device ID request; the answer starts with a 16-bit
// big-endian length that counts itself.
constexpr unsigned long UsbDeviceIdRequest(size_t length) {
  return _IOC(_IOC_READ, 'P', 1, length);
}
constexpr size_t kUsbDeviceIdBytes = 1024;

enum class NodeKind { kUsbPrinter, kParallelPort, kOther };

class DeviceNode final : public PortDevice {
 public:
  DeviceNode(UniqueFd fd, NodeKind kind, unsigned minor) : fd_(std::move(fd)), kind_(kind), minor_(minor) {}

  BOOL ReadDeviceId(char* buffer, DWORD size, DWORD* returned) override {
    if (returned) *returned = 0;
    std::string id;
    switch (kind_) {
      case NodeKind::kUsbPrinter:
        if (!ReadUsbDeviceId(id)) return FALSE;
        break;
      case NodeKind::kParallelPort:
        if (!ReadParallelDeviceId(id)) return FALSE;
        break;
      case NodeKind::kOther: return FailWith(ERROR_NOT_SUPPORTED, FALSE);
    }
    if (id.empty()) return FailWith(ERROR_NO_DATA, FALSE);
    DWORD count = static_cast<DWORD>(std::min<size_t>(id.size(), size));
    if (count) std::memcpy(buffer, id.data(), count);
    if (returned) *returned = count;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }

 protected:
  long TakeArrived(uint8_t* buffer, size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, size);
      if (n > 0) return static_cast<long>(n);
      if (n == 0) {
        at_end_ = true;  // the driver has nothing and says so; waiting will not change it
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      SetLastErrorFromErrno();
      return -1;
    }
  }

  bool WaitForArrival(const PortDeadline& deadline) override {
    if (at_end_) {
      at_end_ = false;
      if (deadline) std::this_thread::sleep_until(*deadline);
      return false;
    }
    pollfd entry{fd_.get(), POLLIN, 0};
    for (;;) {
      int ready = ::poll(&entry, 1, PollTimeout(deadline));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0;
    }
  }

  long Send(const uint8_t* data, size_t size, const PortDeadline& deadline) override {
    size_t total = 0;
    while (total < size) {
      ssize_t n = ::write(fd_.get(), data + total, size - total);
      if (n > 0) {
        total += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        SetLastErrorFromErrno();
        return total ? static_cast<long>(total) : -1L;
      }
      pollfd entry{fd_.get(), POLLOUT, 0};
      if (::poll(&entry, 1, PollTimeout(deadline)) <= 0) break;  // time-out: the count tells
    }
    return static_cast<long>(total);
  }

 private:
  bool ReadUsbDeviceId(std::string& id) {
    uint8_t answer[kUsbDeviceIdBytes] = {};
    if (::ioctl(fd_.get(), UsbDeviceIdRequest(sizeof answer), answer) < 0) {
      SetLastErrorFromErrno();
      return false;
    }
    size_t length = (static_cast<size_t>(answer[0]) << 8) | answer[1];
    length = std::min(length, sizeof answer);
    if (length > 2) id.assign(reinterpret_cast<const char*>(answer + 2), length - 2);
    return true;
  }

  bool ReadParallelDeviceId(std::string& id) {
    char path[96];
    std::snprintf(path, sizeof path, "/proc/sys/dev/parport/parport%u/autoprobe", minor_);
    std::ifstream file(path);
    if (!file) return FailWith(ERROR_NOT_SUPPORTED, false);
    std::stringstream text;
    text << file.rdbuf();
    id = DeviceIdFromAutoprobe(text.str());
    return true;
  }

  UniqueFd fd_;
  NodeKind kind_;
  unsigned minor_;
  bool at_end_ = false;
};

}  // namespace

std::shared_ptr<PortDevice> OpenDeviceNode(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    int error = errno;
    if (error == ENOENT || error == ENXIO || error == ENODEV) return FailWith(ERROR_FILE_NOT_FOUND, nullptr);
    if (error == EBUSY) return FailWith(ERROR_SHARING_VIOLATION, nullptr);
    return FailWith(ErrorFromErrno(error), nullptr);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0 || !S_ISCHR(info.st_mode)) return FailWith(ERROR_NOT_SUPPORTED, nullptr);
  // One opener at a time, as a port opened without sharing is.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return FailWith(ERROR_SHARING_VIOLATION, nullptr);
  NodeKind kind = major(info.st_rdev) == kUsbPrinterMajor        ? NodeKind::kUsbPrinter
                  : major(info.st_rdev) == kParallelPrinterMajor ? NodeKind::kParallelPort
                                                                 : NodeKind::kOther;
  return std::make_shared<DeviceNode>(std::move(fd), kind, minor(info.st_rdev));
}

}  // namespace trsm::platform

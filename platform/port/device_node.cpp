// A port whose printer sits behind a Linux device node: a USB printer of the
// usblp driver, a parallel port of the lp driver, or another character
// device. The node is opened non-blocking and every wait is bounded by the
// operation's deadline, whatever the driver answers:
//   - lp has no poll handler, so poll() says "ready" at once and a read or
//     write then answers EAGAIN; lp nodes never poll but sleep a short turn
//     between tries and look at the deadline on each turn;
//   - usblp takes a non-blocking write at once, before the transfer has
//     ended, and cancels what is still in flight when the node is closed; a
//     write therefore waits for the transfer to end (poll reports POLLOUT
//     once it has) before its bytes count as written;
//   - both drivers allow one opener; a second one gets EBUSY, which is told
//     apart from an absent device.
#include "port/device_calls.h"
#include "port/parport_device_id.h"
#include "port/parport_ieee1284.h"
#include "port/port_device.h"

#include "core/last_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace trsm::platform {
namespace {

// Character-device majors of the two printer drivers.
constexpr unsigned kParallelPrinterMajor = 6;
constexpr unsigned kUsbPrinterMajor = 180;

// How long a node without a usable poll() sleeps between two tries; short
// against the 200 ms and 300 ms limits the port service gives a call.
constexpr auto kIdleTurn = std::chrono::milliseconds(10);

// The usblp driver's device ID request; the answer starts with a 16-bit
// big-endian length that counts itself.
constexpr unsigned long UsbDeviceIdRequest(size_t length) { return _IOC(_IOC_READ, 'P', 1, length); }
constexpr size_t kUsbDeviceIdBytes = 1024;
// How long a parallel printer has to send its device ID once asked.
constexpr uint64_t kParallelDeviceIdWaitMs = 500;

enum class NodeKind { kUsbPrinter, kParallelPort, kOther };

bool Expired(const PortDeadline& deadline) { return deadline && PortClock::now() >= *deadline; }

// Sleeps one idle turn, never past the deadline.
void SleepTurn(const PortDeadline& deadline) {
  auto until = PortClock::now() + kIdleTurn;
  if (deadline && *deadline < until) until = *deadline;
  std::this_thread::sleep_until(until);
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

class DeviceNode final : public PortDevice {
 public:
  DeviceNode(DeviceCalls& calls, int fd, NodeKind kind, unsigned minor)
      : calls_(calls), fd_(fd), kind_(kind), minor_(minor) {}
  ~DeviceNode() override {
    // A usblp transfer still in flight is cancelled here; its bytes were
    // never counted as written.
    calls_.Close(fd_);
  }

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
      ssize_t n = calls_.Read(fd_, buffer, size);
      if (n > 0) return static_cast<long>(n);
      if (n == 0) {
        idle_turn_ = true;  // nothing, and poll() would say the same at once
        return 0;
      }
      if (errno == EINTR) continue;
      if (WouldBlock(errno)) return 0;
      SetLastErrorFromErrno();
      return -1;
    }
  }

  bool WaitForArrival(const PortDeadline& deadline) override {
    if (Expired(deadline)) return false;
    if (!AnswersPoll() || idle_turn_) {
      idle_turn_ = false;
      SleepTurn(deadline);
      return true;  // the caller tries again and looks at the deadline
    }
    return WaitFor(POLLIN, deadline);
  }

  long Send(const uint8_t* data, size_t size, const PortDeadline& deadline) override {
    size_t total = 0;
    // A transfer that ended after the last write gave up on it: its bytes
    // are the first ones of this write, which goes on where that one stopped.
    if (in_flight_ > 0) {
      if (!AwaitTransferEnd(deadline)) return 0;
      total = std::min(in_flight_, size);
      in_flight_ = 0;
    }
    while (total < size) {
      ssize_t n = calls_.Write(fd_, data + total, size - total);
      if (n > 0) {
        if (kind_ == NodeKind::kUsbPrinter) {
          in_flight_ = static_cast<size_t>(n);
          if (!AwaitTransferEnd(deadline)) break;  // still in flight: not written yet
          in_flight_ = 0;
        }
        total += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && !WouldBlock(errno)) {
        SetLastErrorFromErrno();
        return total ? static_cast<long>(total) : -1L;
      }
      if (Expired(deadline)) break;  // time-out: the count tells
      if (AnswersPoll()) {
        if (!WaitFor(POLLOUT, deadline)) break;
      } else {
        SleepTurn(deadline);
      }
    }
    return static_cast<long>(total);
  }

 private:
  // lp has no poll handler: poll() answers "ready" whatever the printer does.
  bool AnswersPoll() const { return kind_ != NodeKind::kParallelPort; }

  // poll() for `events` until the deadline; false on time-out or failure.
  bool WaitFor(short events, const PortDeadline& deadline) {
    for (;;) {
      pollfd entry{fd_, events, 0};
      int ready = calls_.Poll(&entry, 1, PollTimeout(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
      return ready > 0 && (entry.revents & events);
    }
  }

  // usblp reports POLLOUT once its write transfer has ended.
  bool AwaitTransferEnd(const PortDeadline& deadline) { return WaitFor(POLLOUT, deadline); }

  bool ReadUsbDeviceId(std::string& id) {
    uint8_t answer[kUsbDeviceIdBytes] = {};
    if (calls_.Ioctl(fd_, UsbDeviceIdRequest(sizeof answer), answer) < 0) {
      SetLastErrorFromErrno();
      return false;
    }
    size_t length = (static_cast<size_t>(answer[0]) << 8) | answer[1];
    length = std::min(length, sizeof answer);
    if (length > 2) id.assign(reinterpret_cast<const char*>(answer + 2), length - 2);
    return true;
  }

  // lp numbers its nodes after the parports it drives: /dev/lpN is on parportN.
  bool ReadParallelDeviceId(std::string& id) {
    switch (ReadIeee1284DeviceId(calls_, minor_, DeadlineAfter(kParallelDeviceIdWaitMs), id)) {
      case ParallelIdResult::kRead: return true;
      case ParallelIdResult::kNoAnswer: return FailWith(ERROR_NO_DATA, false);  // switched off: no ID
      case ParallelIdResult::kCannotClaim: break;
    }
    // Only a port we cannot claim falls back to the text the kernel kept when
    // it probed the port. It may be stale and never carries STA, and it
    // is passed on without one, so that a model that needs the printer's
    // state does not take this text for it.
    char path[96];
    std::snprintf(path, sizeof path, "/proc/sys/dev/parport/parport%u/autoprobe", minor_);
    std::string text;
    if (!ReadWholeFile(path, text)) return FailWith(ERROR_NOT_SUPPORTED, false);
    id = DeviceIdFromAutoprobe(text);
    return true;
  }

  bool ReadWholeFile(const char* path, std::string& text) {
    const int fd = calls_.Open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[512];
    for (;;) {
      ssize_t n = calls_.Read(fd, chunk, sizeof chunk);
      if (n > 0 && text.size() < 64 * 1024) {
        text.append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    calls_.Close(fd);
    return true;
  }

  DeviceCalls& calls_;
  int fd_;
  NodeKind kind_;
  unsigned minor_;
  bool idle_turn_ = false;
  size_t in_flight_ = 0;  // usblp: bytes of a write whose transfer has not ended
};

DWORD OpenError(int error) {
  if (error == ENOENT || error == ENXIO || error == ENODEV) return ERROR_FILE_NOT_FOUND;
  if (error == EBUSY) return ERROR_SHARING_VIOLATION;  // the drivers' one opener is somebody else
  return ErrorFromErrno(error);
}

}  // namespace

std::shared_ptr<PortDevice> OpenDeviceNode(const std::string& path) {
  DeviceCalls& calls = CurrentDeviceCalls();
  int fd = calls.Open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FailWith(OpenError(errno), nullptr);
  auto refuse = [&](DWORD error) {
    calls.Close(fd);
    return FailWith(error, nullptr);
  };
  struct stat info;
  if (calls.Fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return refuse(ERROR_NOT_SUPPORTED);
  // One opener at a time, as a port opened without sharing is.
  if (calls.Flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(ERROR_SHARING_VIOLATION);
  NodeKind kind = major(info.st_rdev) == kUsbPrinterMajor        ? NodeKind::kUsbPrinter
                  : major(info.st_rdev) == kParallelPrinterMajor ? NodeKind::kParallelPort
                                                                 : NodeKind::kOther;
  return std::make_shared<DeviceNode>(calls, fd, kind, minor(info.st_rdev));
}

}  // namespace trsm::platform

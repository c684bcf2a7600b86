// A fresh IEEE 1284 device ID from a parallel printer. The kernel's probe
// text under /proc is read once when the port is probed and lacks STA, so the
// printer is asked each time instead.
#include "port/parport_ieee1284.h"

#include <fcntl.h>
#include <sys/ioctl.h>
// After sys/ioctl.h, whose macros they use.
#include <linux/parport.h>
#include <linux/ppdev.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace trsm::platform {
namespace {

// The longest device ID a port keeps (the length word's 16 bits allow more).
constexpr size_t kMaxIdBytes = 1023;
// Between two tries of a non-blocking ppdev read that had nothing yet.
constexpr auto kReadTurn = std::chrono::milliseconds(5);

bool Expired(const PortDeadline& deadline) { return deadline && PortClock::now() >= *deadline; }

// Reads exactly `size` bytes by the deadline; the count read.
size_t ReadUntil(DeviceCalls& calls, int fd, uint8_t* buffer, size_t size, const PortDeadline& deadline) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = calls.Read(fd, buffer + got, size - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    // ppdev answers EAGAIN both while the printer is slow and once it has no
    // more to send; only the deadline tells them apart.
    if (Expired(deadline)) break;
    std::this_thread::sleep_for(kReadTurn);
  }
  return got;
}

class ClaimedPort {
 public:
  ClaimedPort(DeviceCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~ClaimedPort() {
    int compat = IEEE1284_MODE_COMPAT;
    calls_.Ioctl(fd_, PPNEGOT, &compat);  // leave the printer ready for lp
    calls_.Ioctl(fd_, PPRELEASE, nullptr);
    calls_.Close(fd_);
  }
  ClaimedPort(const ClaimedPort&) = delete;
  ClaimedPort& operator=(const ClaimedPort&) = delete;

 private:
  DeviceCalls& calls_;
  int fd_;
};

}  // namespace

ParallelIdResult ReadIeee1284DeviceId(DeviceCalls& calls, unsigned port_number, const PortDeadline& deadline,
                                      std::string& id) {
  char path[48];
  std::snprintf(path, sizeof path, "/dev/parport%u", port_number);
  const int fd = calls.Open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ParallelIdResult::kCannotClaim;
  if (calls.Ioctl(fd, PPCLAIM, nullptr) != 0) {
    calls.Close(fd);
    return ParallelIdResult::kCannotClaim;
  }
  ClaimedPort claimed(calls, fd);
  int mode = IEEE1284_MODE_NIBBLE | IEEE1284_DEVICEID;
  if (calls.Ioctl(fd, PPNEGOT, &mode) != 0) return ParallelIdResult::kNoAnswer;  // nobody to negotiate with
  uint8_t length_word[2];
  if (ReadUntil(calls, fd, length_word, 2, deadline) < 2) return ParallelIdResult::kNoAnswer;
  // The length counts its own two bytes.
  const size_t length = (static_cast<size_t>(length_word[0]) << 8) | length_word[1];
  if (length <= 2) return ParallelIdResult::kNoAnswer;
  uint8_t text[kMaxIdBytes];
  const size_t wanted = std::min(length - 2, sizeof text);
  const size_t got = ReadUntil(calls, fd, text, wanted, deadline);
  if (got == 0) return ParallelIdResult::kNoAnswer;
  id.assign(reinterpret_cast<const char*>(text), got);
  return ParallelIdResult::kRead;
}

}  // namespace trsm::platform

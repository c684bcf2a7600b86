// Stand-ins for the kernel's printer drivers behind the device calls of
// port/device_calls.h: lp, usblp and ppdev nodes and the parport probe text,
// each answering open, read, write, poll and ioctl as its driver does. A test
// keeps one FakeDrivers alive while it opens ports; the real port code runs
// on top of it.
#pragma once

#include "port/device_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
// After sys/ioctl.h, whose macros they use.
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace trsm::platform::testing {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned kLpMajor = 6;
constexpr unsigned kUsblpMajor = 180;
constexpr unsigned kPpdevMajor = 99;
constexpr unsigned kProcFile = 0;  // a plain file: reads end with 0 at its end

// One printer behind a device node, as its driver shows it.
struct FakeNode {
  unsigned major = kLpMajor;
  int open_error = 0;                // errno of every open (ENODEV: no printer there)
  size_t take_per_write = SIZE_MAX;  // bytes a write takes; 0 answers EAGAIN (printer busy)
  milliseconds transfer{0};          // usblp: how long a taken write stays in flight
  std::string reply;                 // what the printer sends back ...
  milliseconds reply_after{0};       // ... this long after the node was opened
  std::string device_id;             // usblp: the answer to its ioctl; ppdev: what the printer sends
  int claim_error = 0;               // ppdev: errno of PPCLAIM
  bool switched_off = false;         // ppdev: nobody answers the IEEE 1284 negotiation

  // Rows of the tables below change one thing each from the driver's defaults.
  FakeNode WithOpenError(int error) const { return Changed([&](FakeNode& n) { n.open_error = error; }); }
  FakeNode Taking(size_t bytes) const { return Changed([&](FakeNode& n) { n.take_per_write = bytes; }); }
  FakeNode WithTransfer(milliseconds time) const { return Changed([&](FakeNode& n) { n.transfer = time; }); }
  FakeNode Replying(std::string bytes, milliseconds after) const {
    return Changed([&](FakeNode& n) {
      n.reply = bytes;
      n.reply_after = after;
    });
  }
  FakeNode WithDeviceId(std::string id) const { return Changed([&](FakeNode& n) { n.device_id = id; }); }
  FakeNode WithClaimError(int error) const { return Changed([&](FakeNode& n) { n.claim_error = error; }); }
  FakeNode SwitchedOff() const { return Changed([&](FakeNode& n) { n.switched_off = true; }); }

  // What the printer has received, and what a close cut off in flight.
  std::string received;
  std::string cancelled;
  // Kept by the fake driver.
  bool open = false;
  Clock::time_point opened_at;
  std::string in_flight;
  Clock::time_point transfer_ends;
  bool claimed = false;
  int mode = IEEE1284_MODE_COMPAT;

 private:
  template <class Change>
  FakeNode Changed(Change change) const {
    FakeNode copy = *this;
    change(copy);
    return copy;
  }
};

inline FakeNode Lp() {
  FakeNode node;
  node.major = kLpMajor;
  return node;
}
inline FakeNode Usblp() {
  FakeNode node;
  node.major = kUsblpMajor;
  return node;
}
inline FakeNode Ppdev() {
  FakeNode node;
  node.major = kPpdevMajor;
  return node;
}
// The kernel's parport probe text under /proc.
inline FakeNode ProbeText(std::string text) {
  FakeNode node;
  node.major = kProcFile;
  node.reply = std::move(text);
  return node;
}

// The system calls of the two printer drivers, for the nodes of a table.
class FakeDrivers final : public trsm::platform::DeviceCalls {
 public:
  FakeDrivers() { previous_ = trsm::platform::ReplaceDeviceCalls(this); }
  ~FakeDrivers() override { trsm::platform::ReplaceDeviceCalls(previous_); }

  FakeNode& Add(const std::string& path, FakeNode node) {
    std::lock_guard lock(mutex_);
    return nodes_[path] = std::move(node);
  }
  FakeNode Node(const std::string& path) {
    std::lock_guard lock(mutex_);
    Settle(nodes_[path]);
    return nodes_[path];
  }

  int Open(const char* path, int) override {
    std::lock_guard lock(mutex_);
    auto found = nodes_.find(path);
    if (found == nodes_.end()) return Fail(ENOENT);
    FakeNode& node = found->second;
    if (node.open_error) return Fail(node.open_error);
    if (node.open && node.major != kProcFile) return Fail(EBUSY);  // one opener at a time
    node.open = true;
    node.opened_at = Clock::now();
    const int fd = next_fd_++;
    by_fd_[fd] = &node;
    return fd;
  }

  int Close(int fd) override {
    std::lock_guard lock(mutex_);
    FakeNode* node = by_fd_.at(fd);
    Settle(*node);
    node->cancelled += node->in_flight;  // usblp: close kills the pending transfer
    node->in_flight.clear();
    node->open = false;
    by_fd_.erase(fd);
    return 0;
  }

  ssize_t Read(int fd, void* buffer, size_t size) override {
    std::lock_guard lock(mutex_);
    FakeNode& node = *by_fd_.at(fd);
    if (node.major == kProcFile && node.reply.empty()) return 0;
    if (node.major == kPpdevMajor && !node.claimed) return Fail(EINVAL);
    if (!ReplyReady(node)) return Fail(EAGAIN);  // non-blocking and nothing there (ppdev: also the ID's end)
    const size_t count = std::min(size, node.reply.size());
    std::memcpy(buffer, node.reply.data(), count);
    node.reply.erase(0, count);
    return static_cast<ssize_t>(count);
  }

  ssize_t Write(int fd, const void* data, size_t size) override {
    std::lock_guard lock(mutex_);
    FakeNode& node = *by_fd_.at(fd);
    Settle(node);
    if (!node.in_flight.empty()) return Fail(EAGAIN);  // usblp: the last transfer has not ended
    const size_t count = std::min(size, node.take_per_write);
    if (count == 0) return Fail(EAGAIN);  // lp: the printer is busy, nothing taken
    std::string bytes(static_cast<const char*>(data), count);
    if (node.major == kUsblpMajor && node.transfer.count() > 0) {
      node.in_flight = bytes;  // usblp: answered at once, the transfer goes on
      node.transfer_ends = Clock::now() + node.transfer;
    } else {
      node.received += bytes;
    }
    return static_cast<ssize_t>(count);
  }

  int Ioctl(int fd, unsigned long request, void* argument) override {
    std::lock_guard lock(mutex_);
    FakeNode& node = *by_fd_.at(fd);
    if (node.major == kPpdevMajor) return PpdevIoctl(node, request, argument);
    // usblp's LPIOC_GET_DEVICE_ID: a 16-bit big-endian length that counts itself, then the text.
    if (node.major != kUsblpMajor || _IOC_TYPE(request) != 'P' || _IOC_NR(request) != 1) return Fail(ENOTTY);
    if (node.device_id.empty()) return Fail(EIO);
    auto* out = static_cast<uint8_t*>(argument);
    const size_t length = std::min(node.device_id.size() + 2, static_cast<size_t>(_IOC_SIZE(request)));
    out[0] = static_cast<uint8_t>(length >> 8);
    out[1] = static_cast<uint8_t>(length);
    std::memcpy(out + 2, node.device_id.data(), length - 2);
    return 0;
  }

  int Poll(pollfd* entries, nfds_t, int timeout_ms) override {
    const auto until = timeout_ms < 0 ? Clock::time_point::max() : Clock::now() + milliseconds(timeout_ms);
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        FakeNode& node = *by_fd_.at(entries[0].fd);
        if (node.major == kLpMajor) {
          // lp has no poll handler: the default mask, at once, whatever the printer does.
          entries[0].revents = static_cast<short>(entries[0].events & (POLLIN | POLLOUT));
          return 1;
        }
        Settle(node);
        short ready = 0;
        if (ReplyReady(node)) ready |= POLLIN;
        if (node.in_flight.empty()) ready |= POLLOUT;  // usblp: POLLOUT once the write transfer ended
        entries[0].revents = static_cast<short>(ready & entries[0].events);
        if (entries[0].revents) return 1;
      }
      if (Clock::now() >= until) return 0;
      std::this_thread::sleep_for(milliseconds(2));
    }
  }

  int Fstat(int fd, struct stat* info) override {
    std::lock_guard lock(mutex_);
    *info = {};
    info->st_mode = S_IFCHR | 0660;
    info->st_rdev = makedev(by_fd_.at(fd)->major, 0);
    return 0;
  }

  int Flock(int, int) override { return 0; }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  // ppdev: the port is claimed, negotiated into a mode and released; in
  // device ID mode the printer sends its ID, a length word that counts itself first.
  static int PpdevIoctl(FakeNode& node, unsigned long request, void* argument) {
    if (request == PPCLAIM) {
      if (node.claim_error) return Fail(node.claim_error);
      node.claimed = true;
      return 0;
    }
    if (!node.claimed) return Fail(EINVAL);
    if (request == PPRELEASE) {
      node.claimed = false;
      return 0;
    }
    if (request != PPNEGOT) return Fail(ENOTTY);
    const int mode = *static_cast<int*>(argument);
    if (mode != IEEE1284_MODE_COMPAT && node.switched_off) return Fail(EIO);  // no peripheral answers
    node.mode = mode;
    node.reply.clear();
    if (mode == (IEEE1284_MODE_NIBBLE | IEEE1284_DEVICEID)) {
      const size_t length = node.device_id.size() + 2;
      node.reply = std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xff)} + node.device_id;
    }
    return 0;
  }
  static bool ReplyReady(const FakeNode& node) {
    return !node.reply.empty() && Clock::now() >= node.opened_at + node.reply_after;
  }
  static void Settle(FakeNode& node) {
    if (!node.in_flight.empty() && Clock::now() >= node.transfer_ends) {
      node.received += node.in_flight;
      node.in_flight.clear();
    }
  }

  trsm::platform::DeviceCalls* previous_ = nullptr;
  std::mutex mutex_;
  std::map<std::string, FakeNode> nodes_;
  std::map<int, FakeNode*> by_fd_;
  int next_fd_ = 100;
};

}  // namespace trsm::platform::testing

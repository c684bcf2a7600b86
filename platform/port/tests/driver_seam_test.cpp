// Device node ports against stand-ins for the kernel's printer drivers: the
// real port code runs, and only the system calls below it answer as lp and
// usblp do. Every row of the tables says which driver behaviour it stands for.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include "port/device_calls.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned kLpMajor = 6;
constexpr unsigned kUsblpMajor = 180;

// One printer behind a device node, as its driver shows it.
struct FakeNode {
  unsigned major = kLpMajor;
  int open_error = 0;                // errno of every open (ENODEV: no printer there)
  size_t take_per_write = SIZE_MAX;  // bytes a write takes; 0 answers EAGAIN (printer busy)
  milliseconds transfer{0};          // usblp: how long a taken write stays in flight
  std::string reply;                 // what the printer sends back ...
  milliseconds reply_after{0};       // ... this long after the node was opened
  std::string device_id;             // usblp: the answer to its device ID ioctl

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

  // What the printer has received, and what a close cut off in flight.
  std::string received;
  std::string cancelled;
  // Kept by the fake driver.
  bool open = false;
  Clock::time_point opened_at;
  std::string in_flight;
  Clock::time_point transfer_ends;

 private:
  template <class Change>
  FakeNode Changed(Change change) const {
    FakeNode copy = *this;
    change(copy);
    return copy;
  }
};

FakeNode Lp() {
  FakeNode node;
  node.major = kLpMajor;
  return node;
}
FakeNode Usblp() {
  FakeNode node;
  node.major = kUsblpMajor;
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
    if (node.open) return Fail(EBUSY);  // lp and usblp: one opener at a time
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
    if (!ReplyReady(node)) return Fail(EAGAIN);  // both drivers, non-blocking and nothing there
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
        ++polls_;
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
  long polls_ = 0;
};

class DriverSeamTest : public ::testing::Test {
 protected:
  // Maps a port to a node path of the fake drivers; the path exists as a
  // plain file only so that the port layer finds something there.
  std::string MapPort(const char* port, const char* node) {
    const std::string path = machine_.root() + "/" + node;
    std::ofstream(path).put('\n');
    HKEY key;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, port, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
    return path;
  }

  // As the port service's parallel ports and the USB port monitor open them.
  static HANDLE Open(const char* port) { return trsm::platform::OpenPortDevice(port); }

  trsm::testing::ScopedMachine machine_;
  FakeDrivers drivers_;
};

long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
}

// Every read and write ends by its deadline, whether the driver waits in
// poll() or answers EAGAIN to everything, and counts what went through.
TEST_F(DriverSeamTest, ReadsAndWritesKeepTheirDeadlinesOnBothDrivers) {
  struct Case {
    const char* what;
    FakeNode node;
    COMMTIMEOUTS timeouts;
    std::string write;       // empty: the case reads
    std::string expected;    // bytes read, or bytes the printer received
    long deadline_ms;        // the call may not end before this (when it times out) ...
    bool times_out;
  } cases[] = {
      // lp, idle printer: read answers EAGAIN and poll() says "ready" at once, for ever.
      {"lp idle read", Lp(), {0, 0, 300, 0, 0}, "", "", 300, true},
      // lp, printer that answers after a while: the read picks it up on a later turn.
      {"lp late reply", Lp().Replying(std::string("\x00\x07" "DWS:;", 7), milliseconds(80)),
       {0, 0, 300, 0, 0}, "", std::string("\x00\x07" "DWS:;", 7), 0, false},
      // lp, busy printer: write answers EAGAIN without taking anything.
      {"lp busy write", Lp().Taking(0), {0, 0, 0, 0, 200}, "SSR=NL;", "", 200, true},
      // lp, slow printer: each write takes a few bytes.
      {"lp slow write", Lp().Taking(3), {0, 0, 0, 0, 200}, "SSR=NL;", "SSR=NL;", 0,
       false},
      // usblp, idle printer: poll() waits properly, the read answers EAGAIN.
      {"usblp idle read", Usblp(), {500, 0, 300, 0, 0}, "", "", 300, true},
      // usblp, write answered at once whose transfer ends 60 ms later.
      {"usblp write", Usblp().WithTransfer(milliseconds(60)), {0, 0, 0, 0, 1000}, "SSR=NL;",
       "SSR=NL;", 60, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapPort("LPT1:", "node");
    const std::string path = machine_.root() + "/node";
    drivers_.Add(path, c.node);
    HANDLE port = Open("LPT1:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommTimeouts(port, &c.timeouts));
    const auto start = Clock::now();
    DWORD count = 0;
    std::string got;
    if (c.write.empty()) {
      char buffer[64] = {};
      ASSERT_TRUE(ReadFile(port, buffer, sizeof buffer, &count, nullptr));
      got.assign(buffer, count);
    } else {
      ASSERT_TRUE(WriteFile(port, c.write.data(), static_cast<DWORD>(c.write.size()), &count, nullptr));
      EXPECT_EQ(count, c.times_out ? 0u : c.write.size());
      // Counted as written means the printer has it before the close.
      got = drivers_.Node(path).received;
    }
    const long elapsed = ElapsedMs(start);
    EXPECT_EQ(got, c.expected);
    EXPECT_GE(elapsed, c.deadline_ms);
    EXPECT_LT(elapsed, (c.times_out ? c.deadline_ms : 300) + 1000) << "the deadline did not act";
    CloseHandle(port);
  }
}

// usblp cancels a transfer still in flight when the node is closed: a write
// whose transfer outlasts its deadline is not counted, and the bytes the
// close cut off are the ones reported as not written.
TEST_F(DriverSeamTest, UsbWriteStillInFlightAtItsDeadlineIsNotCountedAndCloseCancelsIt) {
  const std::string path = MapPort("TRUSBPRN01", "usb");
  drivers_.Add(path, Usblp().WithTransfer(milliseconds(400)));
  HANDLE port = Open("TRUSBPRN01");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS timeouts{0, 0, 0, 0, 100};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  DWORD count = 9;
  ASSERT_TRUE(WriteFile(port, "job-bytes", 9, &count, nullptr));
  EXPECT_EQ(count, 0u);
  CloseHandle(port);
  const FakeNode node = drivers_.Node(path);
  EXPECT_EQ(node.received, "");
  EXPECT_EQ(node.cancelled, "job-bytes");
}

// A transfer that ends after its write gave up counts for the next write on
// the handle, which goes on from the same place: nothing is sent twice.
TEST_F(DriverSeamTest, UsbTransferEndingLateCountsForTheNextWriteWithoutSendingTwice) {
  const std::string path = MapPort("TRUSBPRN01", "usb");
  drivers_.Add(path, Usblp().WithTransfer(milliseconds(250)));
  HANDLE port = Open("TRUSBPRN01");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS timeouts{0, 0, 0, 0, 100};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  const std::string data = "ABCDEFGH";
  DWORD count = 0;
  size_t sent = 0;
  for (int attempt = 0; attempt < 20 && sent < data.size(); ++attempt) {
    ASSERT_TRUE(WriteFile(port, data.data() + sent, static_cast<DWORD>(data.size() - sent), &count, nullptr));
    sent += count;
  }
  EXPECT_EQ(sent, data.size());
  CloseHandle(port);
  const FakeNode node = drivers_.Node(path);
  EXPECT_EQ(node.received, data);
  EXPECT_EQ(node.cancelled, "");
}

// Opening: a second opener is told apart from a missing printer.
TEST_F(DriverSeamTest, OpenFailuresSayWhetherThePrinterIsMissingOrInUse) {
  struct Case {
    const char* what;
    FakeNode node;
    bool held_by_another;  // somebody else has the node open
    DWORD error;
  } cases[] = {
      // usblp and lp: a second opener gets EBUSY.
      {"usblp in use", Usblp(), true, ERROR_SHARING_VIOLATION},
      {"lp in use", Lp(), true, ERROR_SHARING_VIOLATION},
      // usblp: the printer was unplugged after the node was made (ENODEV).
      {"usblp unplugged", Usblp().WithOpenError(ENODEV), false, ERROR_FILE_NOT_FOUND},
      // lp: no printer found on the port at probe time (ENXIO).
      {"lp no printer", Lp().WithOpenError(ENXIO), false, ERROR_FILE_NOT_FOUND},
      // a node the user may not open (EACCES).
      {"no access", Lp().WithOpenError(EACCES), false, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MapPort("LPT2:", "node2");
    drivers_.Add(path, c.node);
    int other = c.held_by_another ? drivers_.Open(path.c_str(), 0) : -1;
    EXPECT_EQ(Open("LPT2:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    if (other >= 0) drivers_.Close(other);
  }
}

TEST_F(DriverSeamTest, UsbDeviceIdComesFromTheDriversIoctl) {
  const std::string path = MapPort("TRUSBPRN01", "usb");
  drivers_.Add(path, Usblp().WithDeviceId("MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;STA:10;"));
  HANDLE port = Open("TRUSBPRN01");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  char id[1025] = {};
  DWORD count = 0;
  ASSERT_TRUE(DeviceIoControl(port, PORT_CONTROL_DEVICE_ID, nullptr, 0, id, 1024, &count, nullptr));
  EXPECT_EQ(std::string(id, count), "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;STA:10;");
  CloseHandle(port);
  // A printer that does not answer the request: no device ID, and the error says so.
  drivers_.Add(path, Usblp());
  port = Open("TRUSBPRN01");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeviceIoControl(port, PORT_CONTROL_DEVICE_ID, nullptr, 0, id, 1024, &count, nullptr));
  EXPECT_EQ(count, 0u);
  CloseHandle(port);
}

}  // namespace

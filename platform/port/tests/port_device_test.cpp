// Port devices: how port names map to devices, how opens fail, and how reads,
// writes and device IDs behave on a simulator link and on a character device.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include "port/parport_device_id.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace trsm::port_link;

// ASSERT_EQ inside this void helper only returns from the helper, so the test itself keeps
// running. The stored size counts the terminator: "/tmp/sim-lpt1" has 13 characters and is written
// as 14 bytes.
void SetPortDevice(const std::string& port, const std::string& path) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, port.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(path.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A printer at the far end of a link: greets (or refuses), takes `accept`
// bytes of each write, answers device ID queries with `device_id`, and sends
// whatever the test queues.
class FakePrinter {
 public:
  // Binds a SOCK_SEQPACKET Unix socket, so each send reaches the other side as one packet and each
  // recv returns one whole message. The path is cut to sun_path minus one byte so the terminator
  // stays. The serving thread starts last, after listener_ is bound and listening.
  FakePrinter(const std::string& path, bool refuse = false) : path_(path), refuse_(refuse) {
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  // stop_ is seen by Serve within one 10 ms poll. The join comes before the closes so the serving
  // thread never touches a closed descriptor.
  ~FakePrinter() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    if (connection_ >= 0) ::close(connection_);
  }

  // Read by the serving thread while the test sets it, hence atomic; for example 4 makes an 8-byte
  // write record and report 4.
  std::atomic<int> accept{-1};  // -1: everything
  // Sent after the answer's type byte and four echoed bytes, with no length and no terminator.
  std::string device_id = "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;STA:10;";
  // When set, the next write packet makes the printer close the connection instead of answering.
  std::atomic<bool> hang_up_on_write{false};

  // Each queued string goes out later as its own kData packet, so two Sends arrive as two separate
  // packets.
  void Send(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    outgoing_.push_back(bytes);
  }
  // Returns a copy under the lock, because the serving thread appends to received_ concurrently.
  std::string Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  // Polls the listener, and the connection once one exists, in 10 ms steps. The count passed to
  // poll leaves out the second entry while connection_ is -1.
  void Serve() {
    while (!stop_) {
      pollfd entries[2] = {{listener_, POLLIN, 0}, {connection_, POLLIN, 0}};
      ::poll(entries, connection_ >= 0 ? 2 : 1, 10);
      // Every new client gets exactly one greeting byte. A refusing printer closes the socket
      // right after it, which the busy case below expects to see as ERROR_SHARING_VIOLATION.
      if (entries[0].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        uint8_t greeting = refuse_ ? kRefused : kHello;
        ::send(fd, &greeting, 1, MSG_NOSIGNAL);
        if (refuse_) {
          ::close(fd);
        } else {
          connection_ = fd;
        }
      }
      // POLLHUP also leads to Answer, where recv returns 0 and the connection is dropped.
      if (connection_ >= 0 && (entries[1].revents & (POLLIN | POLLHUP))) Answer();
      // Runs on every pass of the loop, so queued bytes leave within about one poll interval once
      // connected.
      SendQueued();
    }
  }

  // Packets read here are a type byte, four bytes that the answer echoes back, then the payload. A
  // recv of zero or less means the peer went away, so the connection is closed and later passes
  // skip it.
  void Answer() {
    uint8_t packet[kMaxPacketBytes];
    ssize_t length = ::recv(connection_, packet, sizeof packet, MSG_DONTWAIT);
    if (length <= 0) {
      ::close(connection_);
      connection_ = -1;
      return;
    }
    // A write needs at least the 5-byte header; the payload is the rest, so a 13-byte packet
    // carries 8 bytes.
    if (packet[0] == kWrite && length >= 5) {
      // Closing without an answer makes the port side see the peer gone mid-write.
      if (hang_up_on_write) {
        ::close(connection_);
        connection_ = -1;
        return;
      }
      size_t size = static_cast<size_t>(length) - 5;
      // With accept 4 and an 8-byte payload, 4 bytes are recorded and 4 reported; with -1 the
      // whole payload is taken.
      size_t taken = accept < 0 ? size : std::min<size_t>(size, static_cast<size_t>(accept.load()));
      {
        std::lock_guard lock(mutex_);
        received_.append(reinterpret_cast<char*>(packet + 5), taken);
      }
      // Nine bytes: kAccepted, the four echoed request bytes, then the taken count written by
      // PutUint32. Only the bytes taken are acknowledged.
      uint8_t answer[9] = {kAccepted};
      std::memcpy(answer + 1, packet + 1, 4);
      PutUint32(answer + 5, static_cast<uint32_t>(taken));
      ::send(connection_, answer, sizeof answer, MSG_NOSIGNAL);
    } else if (packet[0] == kDeviceIdQuery && length >= 5) {
      // kDeviceId, the echoed four bytes, then the ID text.
      std::string answer(1, static_cast<char>(kDeviceId));
      answer.append(reinterpret_cast<char*>(packet + 1), 4).append(device_id);
      ::send(connection_, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }

  // Holds mutex_ while sending so a concurrent Send cannot slip between the sends and the clear.
  // With no connection the queue is kept for a later one.
  void SendQueued() {
    std::lock_guard lock(mutex_);
    if (connection_ < 0) return;
    for (const std::string& bytes : outgoing_) {
      std::string packet = std::string(1, static_cast<char>(kData)) + bytes;
      ::send(connection_, packet.data(), packet.size(), MSG_NOSIGNAL);
    }
    outgoing_.clear();
  }

  std::string path_;
  bool refuse_;
  int listener_ = -1;
  int connection_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> outgoing_;
  std::string received_;
  std::thread thread_;
};

// Socket builds paths under the machine root of ScopedMachine, so each test's socket files live
// inside its own machine.
class PortDeviceTest : public ::testing::Test {
 protected:
  trsm::testing::ScopedMachine machine_;
  std::string Socket(const char* name) const { return machine_.root() + "/" + name; }
};

// Three ports are set in the registry; every other name goes by the rule or maps to the empty
// string. For example, TRUSBPRN12 gives /dev/usb/lp11 and LPT3 gives /dev/lp2. TRUSBPRN02 would
// give /dev/usb/lp1 by the rule, but its setting wins.
TEST_F(PortDeviceTest, PortNamesMapByRegistryThenByRule) {
  SetPortDevice("LPT1", "/tmp/sim-lpt1");
  SetPortDevice("TRUSBPRN02", "/tmp/sim-usb2");
  SetPortDevice("UVKV1394_001", "/tmp/sim-fw1");
  struct Case {
    const char* port;
    const char* path;
  } cases[] = {
      {"LPT1:", "/tmp/sim-lpt1"},        // the value without the colon serves the name with it
      {"lpt1:", "/tmp/sim-lpt1"},        // names ignore case
      {"TRUSBPRN02", "/tmp/sim-usb2"},   // the setting wins over the rule
      {"TRUSBPRN01", "/dev/usb/lp0"},    // the rule: nn-1
      {"trusbprn12", "/dev/usb/lp11"},
      {"LPT2:", "/dev/lp1"},
      {"LPT3", "/dev/lp2"},
      {"UVKV1394_001", "/tmp/sim-fw1"},
      {"UVKV1394_002", ""},             // IEEE 1394 ports have no default
      {"TRUSBPRN00", ""},
      {"TRUSBPRN1", ""},
      {"LPT0:", ""},
      {"COM1:", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trsm::platform::PortDevicePath(c.port), c.path) << c.port;
}

// LPT1 points at a socket file that never existed. LPT2 points at a file that was bound and then
// left with no listener. Both fail as not found, while a printer that refuses gives a sharing
// violation.
TEST_F(PortDeviceTest, OpeningAnAbsentOrBusyDeviceFailsWithTheReason) {
  SetPortDevice("LPT1:", Socket("missing.sock"));
  SetPortDevice("LPT2:", Socket("nobody.sock"));
  SetPortDevice("LPT3:", Socket("busy.sock"));
  {
    // A socket file whose printer has gone.
    FakePrinter gone(Socket("nobody.sock"));
  }
  // This printer sends the refusal greeting and closes each connection.
  FakePrinter busy(Socket("busy.sock"), /*refuse=*/true);
  struct Case {
    const char* port;
    DWORD error;
  } cases[] = {
      {"LPT1:", ERROR_FILE_NOT_FOUND},
      {"LPT2:", ERROR_FILE_NOT_FOUND},
      {"LPT3:", ERROR_SHARING_VIOLATION},
      {"COM7:", ERROR_FILE_NOT_FOUND},  // no mapping at all
  };
  // Each open asks for exclusive access and OPEN_EXISTING; the handle must be invalid and the last
  // error must name the reason.
  for (const Case& c : cases) {
    HANDLE port = CreateFileA(c.port, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(port, INVALID_HANDLE_VALUE) << c.port;
    EXPECT_EQ(GetLastError(), c.error) << c.port;
  }
}

TEST_F(PortDeviceTest, SimulatorLinkWritesReadsAndAnswersTheDeviceId) {
  SetPortDevice("LPT1:", Socket("printer.sock"));
  FakePrinter printer(Socket("printer.sock"));
  HANDLE port = CreateFileA("LPT1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);

  DWORD count = 0;
  // The write reports 10 only after the printer's kAccepted answer. Answer appends to received_
  // before sending that answer, so Received already holds the bytes.
  ASSERT_TRUE(WriteFile(port, "\x1b[K status", 10, &count, nullptr));
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(printer.Received(), std::string("\x1b[K status"));

  // A printer that takes only part of a write: the count says how much.
  printer.accept = 4;
  ASSERT_TRUE(WriteFile(port, "abcdefgh", 8, &count, nullptr));
  EXPECT_EQ(count, 4u);

  char id[1025] = {};
  // The count is the number of ID bytes copied. id has one spare byte past the 1024 offered, so it
  // stays terminated.
  ASSERT_TRUE(DeviceIoControl(port, PORT_CONTROL_DEVICE_ID, nullptr, 0, id, 1024, &count, nullptr));
  EXPECT_EQ(std::string(id, count), printer.device_id);
  // A buffer smaller than the ID gets its beginning.
  ASSERT_TRUE(DeviceIoControl(port, PORT_CONTROL_DEVICE_ID, nullptr, 0, id, 8, &count, nullptr));
  EXPECT_EQ(std::string(id, count), "MFG:Ulva");
  // An unknown control code fails with ERROR_INVALID_FUNCTION.
  EXPECT_FALSE(DeviceIoControl(port, 18, nullptr, 0, id, 1024, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

  // Bytes from the printer in two arrivals: an interval time-out gathers both.
  COMMTIMEOUTS timeouts{2000, 0, 3000, 0, 1000};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  // The explicit lengths of 8 and 7 keep the embedded zero bytes; these are two packets, 15 bytes
  // in all.
  printer.Send(std::string("\x00\x08" "CHD:1;", 8));
  printer.Send(std::string("\x00\x07" "DWS:;", 7));
  char reply[1024];
  std::string gathered;
  // One ReadFile may return only the first packet, so reads repeat until all 15 bytes are
  // gathered.
  while (gathered.size() < 15) {
    ASSERT_TRUE(ReadFile(port, reply, sizeof reply, &count, nullptr));
    ASSERT_GT(count, 0u);
    gathered.append(reply, count);
  }
  EXPECT_EQ(gathered, std::string("\x00\x08" "CHD:1;" "\x00\x07" "DWS:;", 15));

  // Nothing to read: the read ends at its total time-out with no bytes.
  timeouts = {0, 0, 50, 0, 1000};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  ASSERT_TRUE(ReadFile(port, reply, sizeof reply, &count, nullptr));
  EXPECT_EQ(count, 0u);
  COMMTIMEOUTS back{};
  ASSERT_TRUE(GetCommTimeouts(port, &back));
  EXPECT_EQ(back.ReadTotalTimeoutConstant, 50u);
  CloseHandle(port);
}

TEST_F(PortDeviceTest, APrinterThatHangsUpFailsTheNextOperation) {
  SetPortDevice("LPT1:", Socket("printer.sock"));
  FakePrinter printer(Socket("printer.sock"));
  HANDLE port = CreateFileA("LPT1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  printer.hang_up_on_write = true;
  // Starts at 7 to show that a failed write sets the count back to 0.
  DWORD count = 7;
  EXPECT_FALSE(WriteFile(port, "abc", 3, &count, nullptr));
  EXPECT_EQ(count, 0u);
  char buffer[16];
  // Once the link has been dropped, the read fails with ERROR_BROKEN_PIPE.
  EXPECT_FALSE(ReadFile(port, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(port);
}

// A pseudo-terminal pair serves as the device: the port opens the slave, and the test talks
// through the master.
TEST_F(PortDeviceTest, CharacterDevicePassesBytesBothWaysAndIsOpenedOnce) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);
  {
    // Raw mode, so the terminal passes bytes as they are.
    int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    // The attributes belong to the terminal, so raw mode still holds after this descriptor closes
    // and the port opens the slave. Without it, the line discipline could echo or rewrite bytes.
    termios mode;
    ::tcgetattr(fd, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(fd, TCSANOW, &mode);
    ::close(fd);
  }
  SetPortDevice("LPT1:", slave);
  HANDLE port = CreateFileA("LPT1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // While the first handle is open, a second open of the same device is refused.
  HANDLE second = CreateFileA("LPT1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  DWORD count = 0;
  ASSERT_TRUE(WriteFile(port, "SSR=NL;", 7, &count, nullptr));
  EXPECT_EQ(count, 7u);
  char seen[16] = {};
  // The 7 bytes written through the port reach the master unchanged.
  ASSERT_EQ(::read(master, seen, sizeof seen), 7);
  EXPECT_STREQ(seen, "SSR=NL;");

  ASSERT_EQ(::write(master, "DWS:;", 5), 5);
  // Interval 100 ms and total 2000 ms: the 5 bytes already waiting come back in one read.
  COMMTIMEOUTS timeouts{100, 0, 2000, 0, 1000};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  char reply[32] = {};
  ASSERT_TRUE(ReadFile(port, reply, sizeof reply, &count, nullptr));
  EXPECT_EQ(std::string(reply, count), "DWS:;");

  // A plain character device has no device ID query, so the call fails with ERROR_NOT_SUPPORTED.
  EXPECT_FALSE(DeviceIoControl(port, PORT_CONTROL_DEVICE_ID, nullptr, 0, reply, sizeof reply, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  CloseHandle(port);
  ::close(master);
}

TEST_F(PortDeviceTest, PortCallsRefuseHandlesThatAreNotPorts) {
  std::string path = machine_.root() + "/plain.txt";
  // The Z: prefix reaches the Linux path, giving an ordinary file handle that is not a port.
  HANDLE file = CreateFileA(("Z:" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS timeouts{};
  EXPECT_FALSE(GetCommTimeouts(file, &timeouts));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  char id[16];
  DWORD count = 0;
  EXPECT_FALSE(DeviceIoControl(file, PORT_CONTROL_DEVICE_ID, nullptr, 0, id, sizeof id, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(file);
}

// MANUFACTURER, MODEL, COMMAND SET, CLASS and DESCRIPTION become MFG, MDL, CMD, CLS and DES. The
// output follows that order whatever order the lines came in. Text with only class and
// manufacturer, and empty text, both give an empty ID.
TEST(ParportDeviceIdTest, AutoprobeLinesBecomeADeviceId) {
  EXPECT_EQ(trsm::platform::DeviceIdFromAutoprobe("CLASS:PRINTER;\nMODEL:PX-03;\nMANUFACTURER:Ulvar;\n"
                                                  "DESCRIPTION:Ulvar PX-03;\nCOMMAND SET:KVRaster3,BSCC;\n"),
            "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;CLS:PRINTER;DES:Ulvar PX-03;");
  EXPECT_EQ(trsm::platform::DeviceIdFromAutoprobe("CLASS:PRINTER;\nMANUFACTURER:Ulvar;\n"), "");
  EXPECT_EQ(trsm::platform::DeviceIdFromAutoprobe(""), "");
}

}  // namespace

// Device node ports against stand-ins for the kernel's printer drivers: the
// real port code runs, and only the system calls below it answer as lp and
// usblp do. Every row of the tables says which driver behaviour it stands for.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include "fake_printer_drivers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace trsm::platform::testing;
using std::chrono::milliseconds;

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

// A parallel printer's device ID comes from the printer at each request, with
// its STA field; the kernel's probe text serves only a port that cannot be
// claimed, and never with a state in it.
TEST_F(DriverSeamTest, ParallelDeviceIdIsAskedOfThePrinterEachTime) {
  const std::string probe = "MODEL:PX-03;\nCOMMAND SET:KVRaster3,BSCC;\nMANUFACTURER:Ulvar;\n";
  struct Case {
    const char* what;
    FakeNode ppdev;
    bool ok;
    const char* id;
  } cases[] = {
      // ppdev claims the port and the printer answers the device ID negotiation.
      {"printer answers", Ppdev().WithDeviceId("MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;STA:20;"), true,
       "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;STA:20;"},
      // The printer is switched off: no peripheral answers the negotiation (EIO), and
      // the probe text the kernel kept does not stand in for it.
      {"switched off", Ppdev().WithDeviceId("MDL:PX-03;").SwitchedOff(), false, ""},
      // Another ppdev user will not let go of the port: only then the probe text, without STA.
      {"cannot claim", Ppdev().WithClaimError(EBUSY), true, "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MapPort("LPT1:", "lp0");
    drivers_.Add(path, Lp());
    drivers_.Add("/dev/parport0", c.ppdev);
    drivers_.Add("/proc/sys/dev/parport/parport0/autoprobe", ProbeText(probe));
    HANDLE port = Open("LPT1:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    char id[1025] = {};
    DWORD count = 0;
    EXPECT_EQ(DeviceIoControl(port, PORT_CONTROL_DEVICE_ID, nullptr, 0, id, 1024, &count, nullptr) != FALSE, c.ok);
    EXPECT_EQ(std::string(id, count), c.id);
    CloseHandle(port);
    // The port is given back in compatibility mode, ready for the next writer.
    const FakeNode after = drivers_.Node("/dev/parport0");
    EXPECT_FALSE(after.claimed);
    EXPECT_FALSE(after.open);
    EXPECT_EQ(after.mode, IEEE1284_MODE_COMPAT);
  }
}

}  // namespace

// Port kinds, whether a port may be polled, the monitor libraries, the
// checks every port operation makes, and the write attempts.
#include "polling_fixture.h"

#include "portcom/poll_cycle.h"
#include "portcom/port_access.h"

#include <filesystem>
#include <future>
#include <thread>

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;

// Each case gives a port name, a hint and the kind ClassifyPort must return. The registry marks
// LPT3: and COM2: as infrared, so for those names the hint decides: LPT3: gives 2 with hint 0 or 2
// and 1 with hint 1. Names match in any case. Suffix digits must have their exact width:
// TRUSBPRN01 gives 3 but TRUSBPRN1 gives 0, and UVKV1394_001 gives 5 while _000 and _01 give 0. A
// name without its colon, an empty name and LPT12: all give 0.
TEST(ClassifyPortTest, NamesGiveKinds) {
  RecordingRegistry registry;
  registry.SetInfraredPort("LPT3:");
  registry.SetInfraredPort("COM2:");
  struct Case {
    const char* port;
    int32_t hint;
    int32_t kind;
  } cases[] = {
      {"LPT1:", 0, 1},          {"lpt1:", 0, 1},          {"LPT1:", 2, 0},      {"LPT3:", 0, 2},
      {"LPT3:", 1, 1},          {"LPT3:", 2, 2},          {"COM1:", 0, 0},      {"COM2:", 0, 2},
      {"TRUSBPRN01", 0, 3},     {"trusbprn01", 0, 3},     {"TRUSBPRN1", 0, 0},  {"TRUSBPRNx1", 0, 0},
      {"LPT-USB1", 0, -1},      {"LPT-USB", 0, 0},        {"UVKV1394_000", 0, 0}, {"UVKV1394_001", 0, 5},
      {"UVKV1394_01", 0, 0},    {"LPT1", 0, 0},           {"", 0, 0},           {"LPT12:", 0, 0},
  };
  // The streamed port and hint name the failing case, since one loop checks every row.
  for (const Case& c : cases) EXPECT_EQ(ClassifyPort(c.port, c.hint, registry), c.kind) << c.port << " " << c.hint;
}

class CheckPortUsableTest : public PollingTest {};

// CheckPortUsable answers 0 when the port may be polled, and otherwise a code. The flags decide
// per kind. COM1: gets 257 even with every bit set. Infrared COM2: needs 0x400000 and then gets
// 269, not 0. TRUSBPRN01 passes with 0x80000, but UVKV1394_001 needs 0x2000000 and is refused with
// 0x80000.
TEST_F(CheckPortUsableTest, KindsFlagsAndThePrinterAttributesDecide) {
  RecordingRegistry registry;
  registry.SetInfraredPort("COM2:");
  registry.SetPrintServerPort("NET1:");
  // Adds a printer with no attribute bits, which the second LPT1: row expects to be refused with
  // 263.
  AddPrinter("Plain", 0x0);
  struct Case {
    const char* port;
    const char* printer;
    uint32_t flags;
    int32_t code;
  } cases[] = {
      {"LPT1:", kPrinter, 0, 0},
      {"LPT1:", "Plain", 0, 263},        // no bidirectional support
      {"LPT1:", "Nobody", 0, 259},       // no printer key and no slot for waiting
      {"COM1:", kPrinter, 0xFFFFFFFF, 257},
      {"COM2:", kPrinter, 0x400000, 269},
      {"COM2:", kPrinter, 0, 257},
      {"LPT-USB1", kPrinter, 0x100000, 264},
      {"LPT-USB1", kPrinter, 0, 257},
      {"TRUSBPRN01", kPrinter, 0x80000, 0},
      {"TRUSBPRN01", kPrinter, 0, 257},
      {"UVKV1394_001", kPrinter, 0x2000000, 0},
      {"UVKV1394_001", kPrinter, 0x80000, 257},
      {"NET1:", kPrinter, 0xFFFFFFFF, 257},  // a print server's port is never polled
  };
  // The two arguments after the printer name are passed as null and 0 in every case.
  for (const Case& c : cases)
    EXPECT_EQ(CheckPortUsable(c.flags, c.port, c.printer, nullptr, 0, registry), c.code) << c.port << " " << c.printer;
}

class MonitorLibraryTest : public PollingTest {
 protected:
  // Unloads both monitor libraries before the base fixture's own teardown runs.
  void TearDown() override {
    UnloadUsbMonitor();
    UnloadFirewireMonitor();
    PollingTest::TearDown();
  }
};

// LoadUsbMonitor answers 0 for a fresh load and -1 when the library is already loaded.
// EnumerateUsbPorts loads the library itself when it is unloaded.
TEST_F(MonitorLibraryTest, TheUsbLibraryLoadsOnceAndLetsItsPortsBeFound) {
  EXPECT_EQ(LoadUsbMonitor(), 0);
  EXPECT_EQ(LoadUsbMonitor(), -1);  // loaded already: nothing is loaded again
  EXPECT_TRUE(UsbMonitorLoaded());
  EXPECT_TRUE(EnumerateUsbPorts());
  UnloadUsbMonitor();
  EXPECT_FALSE(UsbMonitorLoaded());
  EXPECT_TRUE(EnumerateUsbPorts());  // loads it again first
  EXPECT_TRUE(UsbMonitorLoaded());
}

// With both library files removed from the system directory, both loads answer -1. Every open
// through either operation table then fails.
TEST_F(MonitorLibraryTest, AMissingLibraryFailsEveryOpenOfItsKind) {
  std::filesystem::remove(machine_.system_dir() + "/usbportmon.so");
  std::filesystem::remove(machine_.system_dir() + "/fwportmon.so");
  EXPECT_EQ(LoadUsbMonitor(), -1);
  EXPECT_EQ(LoadFirewireMonitor(), -1);
  HANDLE handle;
  EXPECT_FALSE(kUsbOperations.open("TRUSBPRN01", &handle, kPrinter));
  EXPECT_FALSE(kFirewireOperations.open("UVKV1394_001", &handle, kPrinter));
  // A failed IEEE 1394 load is not tried again, even once the file is there.
  machine_.Install(TRSM_BUILT_MODULE("fwportmon"), "fwportmon.so");
  EXPECT_EQ(LoadFirewireMonitor(), -1);
}

// Each table's write, read, device_id and close are handed three handles that are no open port:
// null, INVALID_HANDLE_VALUE, and a pointer to memory whose first word is 0x12345678. All must
// answer FALSE.
TEST_F(MonitorLibraryTest, OperationsRefuseHandlesThatAreNoOpenPort) {
  ASSERT_EQ(LoadUsbMonitor(), 0);
  ASSERT_EQ(LoadFirewireMonitor(), 0);
  // Only the first word is set, so the rest of the array is zero.
  uint32_t wrong_tag[16] = {0x12345678};
  uint8_t buffer[kReplyBufferBytes];
  char id[kDeviceIdBytes];
  DWORD count = 0;
  for (const PortOperations* operations : {&kUsbOperations, &kFirewireOperations}) {
    for (HANDLE handle : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, HANDLE(wrong_tag)}) {
      EXPECT_FALSE(operations->write(handle, buffer, 4, &count, kWriteOneAttempt, nullptr));
      EXPECT_FALSE(operations->read(handle, buffer, kReplyReadBytes, &count, 0, nullptr));
      EXPECT_FALSE(operations->device_id(handle, id, kDeviceIdBytes - 1, &count));
      EXPECT_FALSE(operations->close(handle));
    }
  }
  // end_transfer exists only in the IEEE 1394 table, so only that table gets the wrong-tag check
  // here.
  EXPECT_FALSE(kFirewireOperations.end_transfer(HANDLE(wrong_tag)));
  // A USB handle is no IEEE 1394 handle.
  HANDLE usb;
  // A live USB handle is refused by the IEEE 1394 close but still closes through its own table.
  ASSERT_TRUE(kUsbOperations.open("TRUSBPRN01", &usb, kPrinter));
  EXPECT_FALSE(kFirewireOperations.close(usb));
  EXPECT_TRUE(kUsbOperations.close(usb));
}

TEST_F(MonitorLibraryTest, UsbNamesLoseTheirColonAndPortsAnswerThroughTheMonitor) {
  ASSERT_EQ(LoadUsbMonitor(), 0);
  ASSERT_EQ(LoadFirewireMonitor(), 0);
  // The monitor knows TRUSBPRN01 only without the colon.
  HANDLE handle;
  // The open strips the colon, so the name the caller passes can carry one.
  ASSERT_TRUE(kUsbOperations.open("TRUSBPRN01:", &handle, kPrinter));
  char id[kDeviceIdBytes] = {};
  DWORD length = 0;
  // The length passed is one less than the buffer, which leaves room for a terminator; the reply
  // is compared using the returned length.
  ASSERT_TRUE(kUsbOperations.device_id(handle, id, kDeviceIdBytes - 1, &length));
  EXPECT_EQ(std::string(id, length), "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;CLS:PRINTER;DES:Ulvar PX-03;STA:10;");
  EXPECT_TRUE(kUsbOperations.close(handle));
  // IEEE 1394 names go as they are: with a colon the monitor does not know the port.
  EXPECT_FALSE(kFirewireOperations.open("UVKV1394_001:", &handle, kPrinter));
  ASSERT_TRUE(kFirewireOperations.open("UVKV1394_001", &handle, kPrinter));
  EXPECT_TRUE(kFirewireOperations.end_transfer(handle));
  EXPECT_TRUE(kFirewireOperations.close(handle));
}

// MapPort points TRUSBPRN02 at a socket path that does not exist. The open fails and leaves
// ERROR_FILE_NOT_FOUND as the last error. LPT4: gives the same error through the parallel
// operations.
TEST_F(MonitorLibraryTest, AnAbsentDeviceFailsTheOpenWithTheReason) {
  ASSERT_EQ(LoadUsbMonitor(), 0);
  MapPort("TRUSBPRN02", machine_.root() + "/nothing-here.sock");
  HANDLE handle;
  EXPECT_FALSE(kUsbOperations.open("TRUSBPRN02", &handle, kPrinter));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(kParallelOperations.open("LPT4:", &handle, kPrinter));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The printer refuses every write. For each port, a write allowed three attempts runs on another
// thread. Once the log shows its first refusal, the abort flag is raised. The write must then
// return FALSE with nothing written, and the log must show no second refusal.
TEST_F(MonitorLibraryTest, RaisingTheAbortFlagDuringAWaitEndsTheWriteAtOnce) {
  ASSERT_EQ(LoadUsbMonitor(), 0);
  Printer("fault refuse-writes always");
  for (const auto& [port, operations] : {std::pair{"LPT1:", &kParallelOperations},
                                         std::pair{"TRUSBPRN01", &kUsbOperations}}) {
    HANDLE handle;
    ASSERT_TRUE(operations->open(port, &handle, kPrinter));
    AbortFlag abort{0};
    // Refusals are counted from this point, because the log keeps the lines of earlier ports in
    // the loop.
    const size_t refused_before = CountInLog("refuse-writes: took nothing");
    auto write = std::async(std::launch::async, [&] {
      // Starts at 7, so the check for 0 proves the write resets the count.
      DWORD written = 7;
      BOOL ok = operations->write(handle, reinterpret_cast<const uint8_t*>("SSR=NL;"), 7, &written,
                                  kWriteThreeAttempts, &abort);
      return std::pair(ok, written);
    });
    // The first attempt has been refused: the write is waiting to try again.
    ASSERT_TRUE(trsm::testing::WaitUntil([&] { return CountInLog("refuse-writes: took nothing") > refused_before; }));
    // Set only after the first refusal is logged, so the flag lands during the wait between
    // attempts.
    abort = 1;
    auto [ok, written] = write.get();
    EXPECT_FALSE(ok) << port;
    EXPECT_EQ(written, 0u) << port;
    // The wait ended the write: no second attempt was made.
    EXPECT_EQ(CountInLog("refuse-writes: took nothing"), refused_before + 1) << port;
    operations->close(handle);
  }
}

}  // namespace
}  // namespace trsm::portcom

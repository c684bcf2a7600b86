// Poll cycles and workers on a parallel port whose kernel drivers (lp and
// ppdev) are stood in for at the system-call level: every wait of the cycle
// ends by its limit whatever the driver answers, and pausing a worker does
// not wait for a printer that never takes its bytes.
#include "polling_fixture.h"

#include "fake_printer_drivers.h"
#include "portcom/poll_cycle.h"
#include "portcom/port_service.h"

#include <fstream>
#include <thread>

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;
using trsm::platform::testing::FakeDrivers;
using trsm::platform::testing::FakeNode;
using trsm::platform::testing::Lp;
using trsm::platform::testing::Ppdev;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kPort = "LPT2:";
constexpr const char* kText = "PID:0000;CHD:BK,CL;DBS:NO;DWS:NO;DOC:0000,00,NO;DSC:NO;LVR:00,N;HCU:NO;DJS:NO;";
constexpr const char* kIdleId = "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;STA:10;";

std::string Framed(const std::string& text) {
  const size_t length = text.size() + 2;
  return std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xff)} + text;
}

long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
}

class DriverCycleTest : public PollingTest {
 protected:
  void SetUp() override {
    PollingTest::SetUp();
    node_path_ = machine_.root() + "/lp1";
    std::ofstream(node_path_).put('\n');
    MapPort(kPort, node_path_);
  }

  void Printer(FakeNode lp, FakeNode ppdev) {
    drivers_.Add(node_path_, std::move(lp));
    drivers_.Add("/dev/parport0", std::move(ppdev));
  }

  std::string node_path_;
  FakeDrivers drivers_;
  RecordingRegistry registry_;
};

TEST_F(DriverCycleTest, ParallelCyclesEndByTheirLimitsWhateverTheDriverAnswers) {
  struct Case {
    const char* what;
    FakeNode lp;
    FakeNode ppdev;
    int32_t code;
    long limit_ms;  // the cycle ends before this
  } cases[] = {
      // lp takes the request and the reply is there to read.
      {"answers", Lp().Replying(Framed(kText), milliseconds(0)), Ppdev().WithDeviceId(kIdleId), kCodeReply, 1000},
      // lp, idle printer: every read answers EAGAIN and poll() cannot wait for it.
      {"never replies", Lp(), Ppdev().WithDeviceId(kIdleId), kCodeParallelWaiting, 1000},
      // ppdev: nobody answers the device ID negotiation.
      {"switched off", Lp(), Ppdev().SwitchedOff(), kCodeNoDeviceId, 1000},
      // lp: another program has the port open (EBUSY), for the whole second of retries.
      {"in use", Lp().WithOpenError(EBUSY), Ppdev().WithDeviceId(kIdleId), kCodeBusy, 2500},
      // lp: no printer found on the port at all (ENXIO).
      {"no printer", Lp().WithOpenError(ENXIO), Ppdev(), kCodeOpenFailed, 2500},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Printer(c.lp, c.ppdev);
    PortChannel channel;
    PrepareChannel(channel, kKindParallel);
    uint8_t reply[kReplyBufferBytes];
    DWORD length = 0;
    const auto start = Clock::now();
    EXPECT_EQ(PollOnce(channel, reply, &length, kModeWorker, kPort, kPrinter, registry_), c.code);
    EXPECT_LT(ElapsedMs(start), c.limit_ms);
    if (c.code == kCodeReply) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(reply) + 2, length - 2), kText);
    }
  }
}

// lp answers EAGAIN to every write of a busy printer. The three attempts
// with their 4 s waits would take 8.6 s; a worker being paused raises the
// abort flag, and the waits end at once.
TEST_F(DriverCycleTest, PausingAWorkerOnABusyParallelPrinterDoesNotWaitForIt) {
  Printer(Lp().Taking(0), Ppdev().WithDeviceId(kIdleId));
  PortService service(registry_);
  service.OnMonitorMessage(StartRecord(1, kPort, 2000));
  PortEntry* entry = service.FindPort(kPort);
  ASSERT_NE(entry, nullptr);
  // Let the cycle reach its first wait between write attempts.
  std::this_thread::sleep_for(milliseconds(600));
  const auto start = Clock::now();
  PauseWorker(*entry);
  EXPECT_LT(ElapsedMs(start), 1500);
  ResumeWorker(*entry);
  service.OnMonitorMessage(Record(515, kDriver, kPort));
  EXPECT_EQ(service.FindPort(kPort), nullptr);
  EXPECT_TRUE(drivers_.Node(node_path_).received.empty());
}

}  // namespace
}  // namespace trsm::portcom

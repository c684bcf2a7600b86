// Poll workers with real threads against the printer simulator: what
// reaches the status monitor and the registry cycle after cycle, and how
// pause, resume and stop meet a running cycle.
#include "polling_fixture.h"

#include "portcom/port_service.h"

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;

constexpr const char* kIdleText = "PID:0000;CHD:BK,CL;DBS:NO;DWS:NO;DOC:0000,00,NO;DSC:NO;LVR:00,N;HCU:NO;DJS:NO;";

class PollWorkerTest : public PollingTest {
 protected:
  void SetUp() override {
    PollingTest::SetUp();
    ASSERT_EQ(LoadUsbMonitor(), 0);
    monitor_ = std::make_unique<AnswerSlot>(trsm::mailslot::ChannelName(trsm::mailslot::Channel::kComToSm));
    ASSERT_TRUE(monitor_->valid());
    service_ = std::make_unique<PortService>(registry_);
  }
  void TearDown() override {
    service_.reset();
    UnloadUsbMonitor();
    UnloadFirewireMonitor();
    PollingTest::TearDown();
  }

  void Start(const char* port, uint32_t interval_ms = 2000) {
    service_->OnMonitorMessage(StartRecord(1, port, interval_ms));
    ASSERT_NE(service_->FindPort(port), nullptr);
  }

  // The codes written for a port before the first `until`, and whether it came.
  std::vector<int32_t> CodesBefore(const char* port, int32_t until) {
    std::vector<int32_t> before;
    for (int32_t code : registry_.Codes("WritePortState", port)) {
      if (code == until) break;
      before.push_back(code);
    }
    return before;
  }

  RecordingRegistry registry_;
  std::unique_ptr<AnswerSlot> monitor_;
  std::unique_ptr<PortService> service_;
};

TEST_F(PollWorkerTest, RepliesAndCodesReachTheStatusMonitorAsThePrinterChanges) {
  Start("TRUSBPRN01");
  auto first = monitor_->Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, 1);
  EXPECT_EQ(first->port, "TRUSBPRN01");
  EXPECT_EQ(first->text, kIdleText);

  Printer("paper-out");
  auto paper_out = monitor_->NextMatching(
      [](const Answer& answer) { return answer.type == 1 && answer.text.find("DOC:0000,00,1000;") != std::string::npos; });
  ASSERT_TRUE(paper_out);

  Printer("busy");
  auto busy = monitor_->Next();
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->type, kCodeBusy);
  Printer("ready");
  Printer("paper-loaded");
  auto ready = monitor_->NextMatching([](const Answer& answer) { return answer.type == 1 && answer.text == kIdleText; });
  ASSERT_TRUE(ready);

  // Every cycle published its last code: replies as 0, busy as 265.
  auto codes = registry_.Codes("WritePortState", "TRUSBPRN01");
  EXPECT_NE(std::find(codes.begin(), codes.end(), kCodeBusy), codes.end());
  EXPECT_EQ(codes.front(), 0);
  auto calls = registry_.Calls();
  auto model = std::find_if(calls.begin(), calls.end(), [](const auto& call) { return call.operation == "WriteModelState"; });
  ASSERT_NE(model, calls.end());
  EXPECT_EQ(model->model, kModel);
  EXPECT_EQ(model->driver, kDriver);
}

TEST_F(PollWorkerTest, PauseWaitsForTheRunningCycleResumeWakesAtOnceStopWritesTheClosingCommand) {
  // A long interval: any cycle after the first is one that resume woke.
  Start("TRUSBPRN01", 60000);
  PortEntry& entry = *service_->FindPort("TRUSBPRN01");
  ASSERT_TRUE(trsm::testing::WaitUntil([&] { return CountInLog("TRUSBPRN01 opened") == 1; }));
  // The cycle is under way; pause waits for its end, by which time the cycle
  // has told the status monitor (a reply, or 262 when the pause's abort
  // flag cut its read short) and published its result.
  PauseWorker(entry);
  EXPECT_EQ(registry_.Codes("WritePortState", "TRUSBPRN01").size(), 1u);
  auto told = monitor_->Next();
  ASSERT_TRUE(told);
  EXPECT_TRUE(told->type == 1 || told->type == kCodeNoReply) << told->type;

  ResumeWorker(entry);
  EXPECT_TRUE(trsm::testing::WaitUntil([&] { return CountInLog("TRUSBPRN01 opened") == 2; }));

  service_->OnMonitorMessage(Record(515, kDriver, "TRUSBPRN01"));
  EXPECT_EQ(CountInLog("TRUSBPRN01 closing command SSR=NL;"), 1u);
  EXPECT_EQ(service_->port_count(), 0u);
  EXPECT_EQ(registry_.Codes("WriteModelState", "TRUSBPRN01").back(), kCodeNoLongerMonitored);
  EXPECT_EQ(registry_.Codes("WritePortState", "TRUSBPRN01").back(), kCodeNoLongerMonitored);
}

TEST_F(PollWorkerTest, AParallelPortWithoutReplyWaitsThenReports262) {
  Printer("@LPT1: fault no-reply always");
  Start("LPT1:");
  auto answer = monitor_->Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, kCodeNoReply);  // 2454 is never sent
  auto waiting = CodesBefore("LPT1:", kCodeNoReply);
  EXPECT_GE(waiting.size(), 2u);
  EXPECT_TRUE(std::all_of(waiting.begin(), waiting.end(), [](int32_t code) { return code == kCodeParallelWaiting; }));
}

TEST_F(PollWorkerTest, APrinterWhoseRegistryKeyIsMissingWaitsThenReports259) {
  RemovePrinter(kPrinter);
  Start("LPT1:");
  auto answer = monitor_->Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, kCodeNoDeviceId);
  // While waiting, nothing is sent and the last code stays what it was.
  auto waiting = CodesBefore("LPT1:", kCodeNoDeviceId);
  EXPECT_GE(waiting.size(), 3u);
  EXPECT_TRUE(std::all_of(waiting.begin(), waiting.end(), [](int32_t code) { return code == 0; }));
  EXPECT_EQ(CountInLog("LPT1: opened"), 0u);  // the port is not even opened
}

}  // namespace
}  // namespace trsm::portcom

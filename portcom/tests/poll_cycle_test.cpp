// Single poll cycles against the printer simulator: replies in chunks,
// replies that do not frame, the device ID checks, the waits kept by tick
// counts, the closing command and the IEEE 1394 open retries.
#include "polling_fixture.h"

#include "portcom/poll_cycle.h"

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;

// What PX-03's request reads from an idle simulated printer.
constexpr const char* kIdleText = "PID:0000;CHD:BK,CL;DBS:NO;DWS:NO;DOC:0000,00,NO;DSC:NO;LVR:00,N;HCU:NO;DJS:NO;";

class PollCycleTest : public PollingTest {
 protected:
  void SetUp() override {
    PollingTest::SetUp();
    ASSERT_EQ(LoadUsbMonitor(), 0);
    ASSERT_EQ(LoadFirewireMonitor(), 0);
  }
  void TearDown() override {
    trsm::platform::testing::SetTickCountOffset(0);
    UnloadUsbMonitor();
    UnloadFirewireMonitor();
    PollingTest::TearDown();
  }

  int32_t Poll(PortChannel& channel, const char* port, int mode = kModeWorker, const char* printer = kPrinter) {
    length_ = 0;
    return PollOnce(channel, reply_, &length_, mode, port, printer, registry_);
  }
  std::string ReplyText() const {
    return length_ > 2 ? std::string(reinterpret_cast<const char*>(reply_) + 2, length_ - 2) : std::string();
  }
  // Moves the clock of the poll cycle on, as if that much time had passed.
  void Later(DWORD milliseconds) {
    tick_offset_ += milliseconds;
    trsm::platform::testing::SetTickCountOffset(tick_offset_);
  }
  size_t RequestsWritten(const std::string& port) { return CountInLog(port + " > 1b 5b 4b 2c 00"); }

  RecordingRegistry registry_;
  uint8_t reply_[kReplyBufferBytes];
  DWORD length_ = 0;
  DWORD tick_offset_ = 0;
};

TEST_F(PollCycleTest, EveryKindGetsAReplyInThreeChunks) {
  Printer("chunk-bytes 30");  // 78 bytes of text: 30 + 30 + 18
  for (auto [port, kind] : {std::pair{"LPT1:", kKindParallel}, std::pair{"TRUSBPRN01", kKindUsb},
                            std::pair{"UVKV1394_001", kKindFirewire}}) {
    PortChannel channel;
    PrepareChannel(channel, kind, kPx03Flags | kFlagFirewireAllowed);
    ASSERT_EQ(Poll(channel, port), kCodeReply) << port;
    EXPECT_EQ(ReplyText(), kIdleText) << port;
    EXPECT_EQ(reply_[length_], 0) << port;
    EXPECT_EQ(channel.reply_complete, 1) << port;
    EXPECT_STREQ(channel.device_info.model, "PX-03");
    // The printer's bytes as they went: three chunk headers (32, 32 and 20 bytes).
    EXPECT_NE(Log().find(std::string(port) + " < 00 20 50 49 44"), std::string::npos) << port;
    // A printer that has answered only speaks again when its status changes.
    EXPECT_EQ(Poll(channel, port), kCodeNoReplyData) << port;
    Printer("@" + std::string(port) + " paper-out");
    ASSERT_EQ(Poll(channel, port), kCodeReply) << port;
    EXPECT_NE(ReplyText().find("DOC:0000,00,1000;"), std::string::npos) << port;
    EXPECT_EQ(RequestsWritten(port), 1u) << port;
  }
  EXPECT_EQ(registry_.Codes("EnsurePortKey", "TRUSBPRN01").size(), 3u);
}

TEST_F(PollCycleTest, RepliesThatDoNotFrameCountAsEmpty) {
  for (const char* fault : {"bad-chunk-length", "cut-short", "garbage", "no-reply"}) {
    Printer(std::string("fault ") + fault + " always");
    PortChannel parallel;
    PrepareChannel(parallel, kKindParallel);
    EXPECT_EQ(Poll(parallel, "LPT1:"), kCodeParallelWaiting) << fault;
    EXPECT_NE(parallel.parallel_wait_since, 0u) << fault;
    Printer("fault none");
  }
  // A USB port tries three reads, then gives up on the reply.
  Printer("fault bad-chunk-length always");
  PortChannel usb;
  PrepareChannel(usb, kKindUsb);
  EXPECT_EQ(Poll(usb, "TRUSBPRN01"), kCodeNoReply);
  EXPECT_EQ(usb.reply_complete, 0);
  EXPECT_EQ(CountInLog("TRUSBPRN01 fault bad-chunk-length"), 1u);  // reads go on: the printer does not repeat itself
}

TEST_F(PollCycleTest, SlowChunksStillMakeOneReply) {
  Printer("chunk-bytes 30");
  Printer("fault slow-chunks 1 150");
  PortChannel usb;
  PrepareChannel(usb, kKindUsb);
  ASSERT_EQ(Poll(usb, "TRUSBPRN01"), kCodeReply);
  EXPECT_EQ(ReplyText(), kIdleText);
}

TEST_F(PollCycleTest, WithFlag8AReplyWithoutHeadsIsNotComplete) {
  const uint32_t flags = 0x00080008;  // USB, read first and wait for CHD
  PortChannel channel;
  PrepareChannel(channel, kKindUsb, flags, "SSR=PID,DWS;");
  ASSERT_EQ(Poll(channel, "TRUSBPRN01"), kCodeReply);
  EXPECT_EQ(ReplyText(), "PID:0000;DWS:NO;");
  EXPECT_EQ(channel.reply_complete, 0);
  Poll(channel, "TRUSBPRN01");
  EXPECT_EQ(CountInLog("TRUSBPRN01 > 1b 5b 4b 10 00"), 2u);  // the request went out again

  PortChannel heads;
  PrepareChannel(heads, kKindUsb, flags, "SSR=PID,CHD;");
  ASSERT_EQ(Poll(heads, "TRUSBPRN01"), kCodeReply);
  EXPECT_EQ(heads.reply_complete, 1);
  // Its closing command is "SSR=DF;".
  EXPECT_EQ(Poll(heads, "TRUSBPRN01", kModeClosing), kCodeNone);
  EXPECT_EQ(CountInLog("TRUSBPRN01 closing command SSR=DF;"), 1u);
}

TEST_F(PollCycleTest, TheDeviceIdDecidesWhetherThePortIsPolled) {
  struct Case {
    std::vector<std::string> printer;
    uint32_t flags;
    int32_t code;
  } cases[] = {
      {{}, kPx03Flags, kCodeReply},
      {{"id-field STA 20"}, kPx03Flags, kCodeModeNotMonitorable},  // mode 32 with flag 0x4
      {{"id-field STA 20"}, 0x00080000, kCodeReply},
      {{"id-field STA 1F"}, kPx03Flags, kCodeBusy},                // odd: busy
      {{"busy"}, kPx03Flags, kCodeBusy},
      {{"id-field STA G0"}, kPx03Flags, kCodeReply},               // 240 leaves the mode at 0
      {{"id-field STA none"}, kPx03Flags, kCodeModeNotMonitorable},
      {{"id-field MDL PX-99"}, kPx03Flags, kCodeOtherModel},
      {{"id-field MDL PX-99"}, kPx03Flags | kFlagAnyModel, kCodeReply},
      {{"id-field CMD KVRaster3"}, kPx03Flags, kCodeNoDeviceId},   // no BSCC
      {{"id-field CMD HAPS,BSCC"}, kPx03Flags, kCodeReply},
      {{"id-field MDL none"}, kPx03Flags, kCodeNoDeviceId},
      {{"power off"}, kPx03Flags, kCodeNoDeviceId},
  };
  for (const Case& c : cases) {
    Printer("reset");
    for (const std::string& command : c.printer) Printer(command);
    PortChannel channel;
    PrepareChannel(channel, kKindParallel, c.flags);
    EXPECT_EQ(Poll(channel, "LPT1:"), c.code) << (c.printer.empty() ? "" : c.printer[0]);
  }
}

TEST_F(PollCycleTest, APrinterThatDoesNotAnswerTheDeviceIdQueryReports259OrWaits) {
  Printer("fault no-device-id always");
  PortChannel usb;
  PrepareChannel(usb, kKindUsb);
  EXPECT_EQ(Poll(usb, "TRUSBPRN01"), kCodeNoDeviceId);
  PrepareChannel(usb, kKindUsb, kPx03Flags | kFlagOfflineWithoutId);
  EXPECT_EQ(Poll(usb, "TRUSBPRN01"), kCodeUsbOffline);

  // A parallel port with flag 0x80 waits while its last good ID is recent.
  Printer("fault none");
  PortChannel parallel;
  PrepareChannel(parallel, kKindParallel, kPx03Flags | kFlagOfflineWithoutId);
  ASSERT_EQ(Poll(parallel, "LPT1:"), kCodeReply);
  Printer("fault no-device-id always");
  EXPECT_EQ(Poll(parallel, "LPT1:"), kCodeWait);
  Later(5001);
  EXPECT_EQ(Poll(parallel, "LPT1:"), kCodeNoDeviceId);
  EXPECT_EQ(parallel.last_good_device_id, 0u);
}

TEST_F(PollCycleTest, AMissingPrinterKeyWaits6000MsThenReports259) {
  RemovePrinter(kPrinter);
  PortChannel channel;
  PrepareChannel(channel, kKindParallel);
  std::vector<int32_t> codes;
  codes.push_back(Poll(channel, "LPT1:"));
  Later(2900);
  codes.push_back(Poll(channel, "LPT1:"));
  Later(2900);
  codes.push_back(Poll(channel, "LPT1:"));  // 5800 ms and a little: still waiting
  Later(300);
  codes.push_back(Poll(channel, "LPT1:"));
  Later(2000);
  codes.push_back(Poll(channel, "LPT1:"));
  EXPECT_EQ(codes, (std::vector<int32_t>{2456, 2456, 2456, 259, 259}));
  AddPrinter(kPrinter, 0x800);
  EXPECT_EQ(Poll(channel, "LPT1:"), kCodeReply);
  EXPECT_EQ(channel.printer_missing_since, 0u);
  AddPrinter(kPrinter, 0x0);
  EXPECT_EQ(Poll(channel, "LPT1:"), kCodeNotBidirectional);
}

TEST_F(PollCycleTest, AParallelPortWithoutReplyWaits4000MsThenReports262) {
  Printer("fault no-reply always");
  PortChannel channel;
  PrepareChannel(channel, kKindParallel);
  std::vector<int32_t> codes;
  codes.push_back(Poll(channel, "LPT1:"));
  Later(2000);
  codes.push_back(Poll(channel, "LPT1:"));  // the wait runs: read only
  Later(2001);
  codes.push_back(Poll(channel, "LPT1:"));
  codes.push_back(Poll(channel, "LPT1:"));  // a new wait, a new request
  EXPECT_EQ(codes, (std::vector<int32_t>{2454, 2454, 262, 2454}));
  EXPECT_EQ(RequestsWritten("LPT1:"), 2u);
}

TEST_F(PollCycleTest, TheClosingCommandIsWrittenOnceAndClosesThePort) {
  PortChannel channel;
  PrepareChannel(channel, kKindUsb);
  ASSERT_EQ(Poll(channel, "TRUSBPRN01"), kCodeReply);
  EXPECT_EQ(Poll(channel, "TRUSBPRN01", kModeClosing), kCodeNone);
  EXPECT_EQ(CountInLog("TRUSBPRN01 closing command SSR=NL;"), 1u);
  // A closing cycle does not make the port's registry key.
  EXPECT_EQ(registry_.Codes("EnsurePortKey", "TRUSBPRN01").size(), 1u);
  // A printer that takes nothing: the single attempt fails.
  Printer("fault refuse-writes always");
  EXPECT_EQ(Poll(channel, "TRUSBPRN01", kModeClosing), kCodeOpenFailed);
}

TEST_F(PollCycleTest, AFirewirePortThatWillNotOpenIsRetriedThreeCyclesBeforeReporting258) {
  MapPort("UVKV1394_002", machine_.root() + "/gone.sock");
  PortChannel channel;
  PrepareChannel(channel, kKindFirewire, kPx03Flags | kFlagFirewireAllowed);
  std::vector<int32_t> codes;
  for (int i = 0; i < 5; ++i) codes.push_back(Poll(channel, "UVKV1394_002"));
  EXPECT_EQ(codes, (std::vector<int32_t>{2455, 2455, 2455, 258, 2455}));
}

TEST_F(PollCycleTest, AFirewirePortSilentThreeTimesStartsOverWithTheRequest) {
  PortChannel channel;
  PrepareChannel(channel, kKindFirewire, kPx03Flags | kFlagFirewireAllowed);
  ASSERT_EQ(Poll(channel, "UVKV1394_001"), kCodeReply);
  EXPECT_EQ(Poll(channel, "UVKV1394_001"), kCodeNoReplyData);
  EXPECT_EQ(Poll(channel, "UVKV1394_001"), kCodeNoReplyData);
  EXPECT_EQ(channel.no_reply_count, 2);
  // The third silent cycle opens the port again at once and writes the request.
  EXPECT_EQ(Poll(channel, "UVKV1394_001"), kCodeReply);
  EXPECT_EQ(RequestsWritten("UVKV1394_001"), 2u);
}

TEST_F(PollCycleTest, AParallelWriteThatTakesNothingFailsAfterThreeAttempts) {
  Printer("fault refuse-writes always");
  HANDLE handle;
  ASSERT_TRUE(kParallelOperations.open("LPT1:", &handle, kPrinter));
  DWORD written = 9;
  AbortFlag abort{0};
  EXPECT_FALSE(kParallelOperations.write(handle, reinterpret_cast<const uint8_t*>("abc"), 3, &written,
                                         kWriteThreeAttempts, &abort));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(CountInLog("LPT1: fault refuse-writes: took nothing"), 3u);
  kParallelOperations.close(handle);
}

TEST_F(PollCycleTest, AListQueryOnAFirewirePortRetriesTheOpen) {
  // The port comes back while the query keeps trying to open it.
  Printer("@UVKV1394_001 fault vanish 1 4000");
  PortChannel channel;
  PrepareChannel(channel, kKindFirewire, kPx03Flags | kFlagFirewireAllowed);
  ASSERT_EQ(Poll(channel, "UVKV1394_001", kModeListQuery), kCodeNoReply);  // cut off mid-reply
  EXPECT_EQ(Poll(channel, "UVKV1394_001", kModeListQuery), kCodeReply);
  EXPECT_EQ(CountInLog("UVKV1394_001 is back"), 1u);
}

}  // namespace
}  // namespace trsm::portcom

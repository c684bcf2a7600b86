// A printer unplugged while a poll cycle talks to it: the port's reads and
// writes fail from every byte offset of the exchange on (the open, the
// request going out, the reply coming back). The cycle answers the code of
// a port that will not open or a missing reply; a reply only when whole
// chunks arrived, and then exactly their text, never bytes of a cut chunk.
#include "polling_fixture.h"

#include "portcom/poll_cycle.h"

#include <platform_testing/fault_injection.h>

#include <set>
#include <string>

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;
using trsm::platform::FaultKind;
using trsm::platform::FaultSeam;

class UnplugFaultsTest : public PollingTest {
 protected:
  void SetUp() override {
    PollingTest::SetUp();
    ASSERT_EQ(LoadUsbMonitor(), 0);
  }
  void TearDown() override {
    trsm::testing::ClearFaults();
    trsm::platform::testing::SetTickCountOffset(0);
    UnloadUsbMonitor();
    PollingTest::TearDown();
  }

  // One cycle on a fresh channel with the port cut after `bytes`; answers
  // the code, and whether the cut happened. A reply's text goes to `text`.
  std::pair<int32_t, bool> PollCutAfter(const char* port, int32_t kind, uint64_t bytes, std::string& text) {
    PortChannel channel;
    PrepareChannel(channel, kind);
    trsm::testing::InjectFault({FaultSeam::kPort, FaultKind::kDropAfter, 0, ERROR_GEN_FAILURE, bytes});
    DWORD length = 0;
    std::fill(std::begin(reply_), std::end(reply_), 0xEE);
    int32_t code = PollOnce(channel, reply_, &length, kModeWorker, port, kPrinter, registry_);
    bool cut = trsm::testing::FaultFired(FaultSeam::kPort);
    trsm::testing::ClearFaults();
    text.clear();
    if (code == kCodeReply) {
      EXPECT_LE(length, kReplyReadBytes);
      EXPECT_EQ(reply_[length], 0);
      if (length > 2) text.assign(reinterpret_cast<const char*>(reply_) + 2, length - 2);
    }
    return {code, cut};
  }

  RecordingRegistry registry_;
  uint8_t reply_[kReplyBufferBytes];
};

TEST_F(UnplugFaultsTest, AnExchangeCutAtAnyByteGivesAFailureCodeOrWholeChunks) {
  // What PX-03's request reads from an idle printer, in chunks of 30.
  const std::string idle = "PID:0000;CHD:BK,CL;DBS:NO;DWS:NO;DOC:0000,00,NO;DSC:NO;LVR:00,N;HCU:NO;DJS:NO;";
  constexpr size_t kChunkText = 30;
  struct Case {
    const char* port;
    int32_t kind;
    std::set<int32_t> missing;  // the codes of a cycle that got no reply
  } cases[] = {
      {"TRUSBPRN01", kKindUsb, {kCodeNoReply}},
      {"LPT1:", kKindParallel, {kCodeOpenFailed, kCodeNoReply, kCodeParallelWaiting}},
  };
  Printer("chunk-bytes 30");
  for (const Case& c : cases) {
    bool cut = true;
    uint64_t bytes = 0;
    std::set<int32_t> seen;
    // Every 13th offset: each cycle takes the port's time-outs, and 13 is
    // prime to the chunk and request sizes, so cuts still fall everywhere.
    for (; cut; bytes += 13) {
      std::string text;
      auto [code, was_cut] = PollCutAfter(c.port, c.kind, bytes, text);
      cut = was_cut;
      seen.insert(code);
      const std::string where = std::string(c.port) + " cut after byte " + std::to_string(bytes);
      if (!cut) {
        EXPECT_EQ(code, kCodeReply) << where;
        EXPECT_EQ(text, idle) << where;
      } else if (code == kCodeReply) {
        EXPECT_EQ(idle.compare(0, text.size(), text), 0) << where << ": " << text;
        EXPECT_TRUE(text.size() % kChunkText == 0 || text == idle) << where << ": " << text;
      } else {
        EXPECT_TRUE(c.missing.count(code)) << where << " gave " << code;
      }
      ASSERT_LT(bytes, 2000u);
    }
    // Cuts fell in the request and in the reply both.
    EXPECT_TRUE(seen.count(kCodeNoReply) || seen.count(kCodeParallelWaiting)) << c.port;
    EXPECT_GT(bytes, idle.size()) << c.port;
  }
}

}  // namespace
}  // namespace trsm::portcom

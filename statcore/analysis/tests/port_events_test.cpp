// Port and job events on the displayed printer and on one that is not
// displayed: the statuses they show and where they are kept.
#include "recording_sink.h"

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <string>

namespace trsm::statcore::testing {
namespace {

constexpr const char* kDriver = "Ulvar PX-03 Printer";

class PortEventsTest : public ::testing::Test {
 protected:
  // LPT1: gets a started job and is therefore displayed; LPT2: is only opened, so it is not
  // displayed.
  void SetUp() override {
    analyzer.ResetForNewWindow();
    Feed(0x0201, "LPT1:");
    Feed(0x0204, "LPT1:");
    Feed(0x0201, "LPT2:");
    sink.messages.clear();
  }
  int Feed(uint16_t type, const std::string& port) {
    auto record = MakeRecord(type, kDriver, port);
    return analyzer.Analyse(record.data());
  }
  // The status codes sent with SCM_STATUS, in order.
  std::vector<uint32_t> Statuses() const {
    std::vector<uint32_t> codes;
    for (const SentMessage& sent : sink.messages)
      if (sent.message == SCM_STATUS)
        codes.push_back(sent.wparam ? reinterpret_cast<const StatusDescriptor*>(sent.wparam)->code : 0);
    return codes;
  }

  trsm::testing::ScopedMachine machine;
  RecordingSink sink;
  StatusAnalyzer analyzer{sink};
};

TEST_F(PortEventsTest, EventsShowTheirStatusOnTheDisplayedPrinter) {
  struct Case {
    uint16_t type;
    uint32_t status;
  };
  // Each event type with the status code it shows, e.g. 0x0109 shows 308.
  const Case cases[] = {{0x0109, 308}, {0x0115, 307}, {0x011E, 300}, {0x0123, 305}};
  for (const Case& c : cases) {
    sink.messages.clear();
    EXPECT_EQ(Feed(c.type, "LPT1:"), 1) << std::hex << c.type;
    EXPECT_EQ(Statuses(), std::vector<uint32_t>{c.status}) << std::hex << c.type;
    EXPECT_EQ(analyzer.live().displayed_status, static_cast<int32_t>(c.status));
  }
}

TEST_F(PortEventsTest, EventOfAnotherPrinterGoesToItsSnapshot) {
  EXPECT_EQ(Feed(0x0109, "LPT2:"), 1);
  EXPECT_EQ(Statuses(), std::vector<uint32_t>{308});
  EXPECT_EQ(sink.messages[0].port, "LPT2:");
  // The event of the port that is not displayed is stored in its snapshot's saved status, yet
  // SCM_STATUS is still sent with LPT2:.
  EXPECT_EQ(analyzer.snapshot(analyzer.FindSnapshot("LPT2:")).saved.displayed_status, 308);
  // The displayed printer's live status is untouched.
  EXPECT_EQ(analyzer.live().displayed_status, 35);
}

TEST_F(PortEventsTest, JobStartEventArmsTheJobAndMarksThePort) {
  // Job start 0x0102 locks cancel and sends SCM_JOB_COUNTED 0; it sets job_running, resets
  // port_error to -1 and sets monitor state 25.
  EXPECT_EQ(Feed(0x0102, "LPT1:"), 1);
  ExpectSequence(sink.messages, {{SCM_CANCEL_LOCK, 1, "LPT1:"}, {SCM_JOB_COUNTED, 0, "LPT1:"}});
  EXPECT_EQ(analyzer.live().job_running, 1);
  EXPECT_EQ(analyzer.entry(analyzer.FindPortEntry("LPT1:")).port_error, -1);
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 25);
}

TEST_F(PortEventsTest, UnknownSubCodeAndUnknownPortFail) {
  // 0x0133 has no handled sub-code, and LPT7: has no entry; both return 0 and send no status.
  EXPECT_EQ(Feed(0x0133, "LPT1:"), 0);
  EXPECT_EQ(Feed(0x0109, "LPT7:"), 0);
  EXPECT_TRUE(Statuses().empty());
}

}  // namespace
}  // namespace trsm::statcore::testing

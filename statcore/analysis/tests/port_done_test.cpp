// Jobs starting and ports finishing: which printer is displayed, what it
// shows when it becomes displayed, and the messages of a port's departure.
#include "recording_sink.h"

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace trsm::statcore::testing {
namespace {

constexpr const char* kDriver = "Ulvar PX-03 Printer";

// Every record carries the PX-03 driver and no item; Numbers lists the sent message numbers in
// order, so a test can find a message's position.
class PortDoneTest : public ::testing::Test {
 protected:
  void SetUp() override { analyzer.ResetForNewWindow(); }
  int Feed(uint16_t type, const std::string& port) {
    auto record = MakeRecord(type, kDriver, port);
    return analyzer.Analyse(record.data());
  }
  std::vector<uint32_t> Numbers() const {
    std::vector<uint32_t> numbers;
    for (const SentMessage& sent : sink.messages) numbers.push_back(sent.message);
    return numbers;
  }

  trsm::testing::ScopedMachine machine;
  RecordingSink sink;
  StatusAnalyzer analyzer{sink};
};

TEST_F(PortDoneTest, FirstJobDisplaysItsPrinterWithTheNeverAnalysedStatus) {
  // 0x0201 opens LPT1: and 0x0204 starts its job; with nothing displayed yet, that job selects
  // LPT1: for display.
  Feed(0x0201, "LPT1:");
  sink.messages.clear();
  Feed(0x0204, "LPT1:");
  ASSERT_GE(sink.messages.size(), 4u);
  EXPECT_EQ(sink.messages[0].message, SCM_SEND_REQUEST);
  EXPECT_EQ(sink.messages[1].message, SCM_SELECT_PRINTER);
  EXPECT_EQ(sink.messages[1].driver, kDriver);
  EXPECT_STREQ(analyzer.displayed_port(), "LPT1:");
  // The status of a printer never analysed is 35, sent as main and detail.
  const auto numbers = Numbers();
  // If SCM_PAGES is absent, find gives numbers.size(), and the ASSERT_LT below stops the test
  // before any indexing.
  const size_t pages = std::find(numbers.begin(), numbers.end(), SCM_PAGES) - numbers.begin();
  ASSERT_LT(pages + 2, numbers.size());
  EXPECT_EQ(sink.messages[pages].wparam, 0u);
  EXPECT_EQ(numbers[pages + 1], SCM_STATUS);
  EXPECT_EQ(numbers[pages + 2], SCM_STATUS_DETAIL);
  const auto* descriptor = reinterpret_cast<const StatusDescriptor*>(sink.messages[pages + 1].wparam);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->code, 35u);
  EXPECT_EQ(analyzer.live().displayed_status, 35);
  // The job start ends with language monitor event 0x107 and leaves monitor state 20.
  EXPECT_EQ(sink.messages.back().message, SCM_LANGMON_EVENT);
  EXPECT_EQ(sink.messages.back().wparam, 0x107u);
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 20);
}

TEST_F(PortDoneTest, SecondPrinterIsNotDisplayedWhileTheFirstIs) {
  Feed(0x0201, "LPT1:");
  Feed(0x0204, "LPT1:");
  Feed(0x0201, "LPT2:");
  sink.messages.clear();
  Feed(0x0204, "LPT2:");
  // The first wparam is taken from what was sent, so only its message and port are checked. No
  // SCM_SELECT_PRINTER appears while LPT1: is displayed.
  ExpectSequence(sink.messages, {{SCM_SEND_REQUEST, sink.messages[0].wparam, "LPT2:"},
                                 {SCM_LANGMON_EVENT, 0x107, "LPT2:"}});
  EXPECT_STREQ(analyzer.displayed_port(), "LPT1:");
}

TEST_F(PortDoneTest, DroppingTheDisplayedPortDisplaysTheOldestRemainingOne) {
  Feed(0x0201, "LPT1:");
  Feed(0x0201, "LPT2:");
  Feed(0x0201, "LPT3:");
  Feed(0x0201, "LPT2:");  // LPT2: is now the most recently activated
  Feed(0x0204, "LPT1:");  // nothing is displayed yet, so LPT1: is
  EXPECT_STREQ(analyzer.displayed_port(), "LPT1:");
  sink.messages.clear();
  // Dropping LPT1: selects LPT3:, not LPT2:, because reopening LPT2: gave it a newer stamp, which
  // leaves LPT3: the oldest remaining port.
  Feed(0x0203, "LPT1:");
  ASSERT_GE(sink.messages.size(), 4u);
  EXPECT_EQ(sink.messages[0].message, SCM_LANGMON_EVENT);
  EXPECT_EQ(sink.messages[0].wparam, 0x401u);
  EXPECT_EQ(sink.messages[1].message, SCM_REMOVE_PRINTER);
  EXPECT_EQ(sink.messages[2].message, SCM_PORT_ACTIVE);
  // The departing port is reported inactive with wparam 0 before the next printer is selected.
  EXPECT_EQ(sink.messages[2].wparam, 0u);
  EXPECT_EQ(sink.messages[2].port, "LPT1:");
  EXPECT_EQ(sink.messages[3].message, SCM_SELECT_PRINTER);
  EXPECT_EQ(sink.messages[3].port, "LPT3:");
  EXPECT_STREQ(analyzer.displayed_port(), "LPT3:");
}

TEST_F(PortDoneTest, LastPortGoneLeavesNothingDisplayed) {
  Feed(0x0201, "LPT1:");
  Feed(0x0204, "LPT1:");
  sink.messages.clear();
  Feed(0x0203, "LPT1:");
  ExpectSequence(sink.messages, {{SCM_LANGMON_EVENT, 0x401, "LPT1:"},
                                 {SCM_REMOVE_PRINTER, 0, "LPT1:"},
                                 {SCM_NO_PORTS, 0, ""}});
  EXPECT_STREQ(analyzer.displayed_port(), "");
  sink.messages.clear();
  // The entry is gone, so a second 0x0203 returns 0 and sends nothing.
  EXPECT_EQ(Feed(0x0203, "LPT1:"), 0);
  EXPECT_TRUE(sink.messages.empty());
}

TEST_F(PortDoneTest, PortOpenedForDisplayEndsWithNoPortsAtOnce) {
  Feed(0x0240, "LPT1:");
  sink.messages.clear();
  Feed(0x0203, "LPT1:");
  // A port opened by 0x0240 never had a job displayed, and no SCM_REMOVE_PRINTER is sent between
  // the event and SCM_NO_PORTS.
  ExpectSequence(sink.messages, {{SCM_LANGMON_EVENT, 0x401, "LPT1:"}, {SCM_NO_PORTS, 0, ""}});
}

}  // namespace
}  // namespace trsm::statcore::testing

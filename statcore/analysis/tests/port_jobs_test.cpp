// The port job table, snapshots and the set-up records: which messages a
// port's arrival and departure send, and the limits of the tables.
#include "recording_sink.h"

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <string>

namespace trsm::statcore::testing {
namespace {

constexpr const char* kDriver = "Ulvar PX-01";

class PortJobsTest : public ::testing::Test {
 protected:
  int Feed(uint16_t type, const std::string& port, std::vector<uint8_t> item = {}, const char* driver = kDriver) {
    auto record = MakeRecord(type, driver, port, std::move(item));
    return analyzer.Analyse(record.data());
  }

  trsm::testing::ScopedMachine machine;
  RecordingSink sink;
  StatusAnalyzer analyzer{sink};
};

TEST_F(PortJobsTest, PortOpenedByTheLanguageMonitorIsAddedAndActive) {
  analyzer.ResetForNewWindow();
  EXPECT_EQ(Feed(0x0201, "LPT1:"), 1);
  ExpectSequence(sink.messages, {{SCM_ADD_PRINTER, 0, "LPT1:"},
                                 {SCM_PORT_ACTIVE, 1, "LPT1:"},
                                 {SCM_PORT_OPENED, 0, "LPT1:"},
                                 {SCM_LANGMON_PORT, 0, "LPT1:"}});
  EXPECT_EQ(sink.messages[0].driver, kDriver);
  EXPECT_EQ(analyzer.active_ports(), 1);
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 17);
  const PortJobEntry& entry = analyzer.entry(analyzer.FindPortEntry("LPT1:"));
  EXPECT_EQ(entry.new_port, 1u);
  EXPECT_EQ(entry.stat_mode, 0u);
  EXPECT_EQ(entry.progress, -1);
}

TEST_F(PortJobsTest, ReopeningAPortTakesANewStampButNoNewEntry) {
  Feed(0x0201, "LPT1:");
  uint32_t first = analyzer.entry(analyzer.FindPortEntry("LPT1:")).activation_stamp;
  Feed(0x0201, "USB001");
  Feed(0x0201, "LPT1:");
  EXPECT_EQ(analyzer.active_ports(), 2);
  EXPECT_GT(analyzer.entry(analyzer.FindPortEntry("LPT1:")).activation_stamp,
            analyzer.entry(analyzer.FindPortEntry("USB001")).activation_stamp);
  EXPECT_GT(analyzer.entry(analyzer.FindPortEntry("LPT1:")).activation_stamp, first);
}

TEST_F(PortJobsTest, TheTwentySixthPortIsNotRegistered) {
  for (int i = 0; i < kPortTableSize; ++i) EXPECT_EQ(Feed(0x0201, "TRUSBPRN" + std::to_string(i)), 1);
  sink.messages.clear();
  EXPECT_EQ(Feed(0x0201, "TRUSBPRN99"), 0);
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_EQ(analyzer.FindPortEntry("TRUSBPRN99"), -1);
  EXPECT_EQ(analyzer.active_ports(), kPortTableSize);
  // Its records are ignored.
  EXPECT_EQ(Feed(0x0306, "TRUSBPRN99", Text("Queue")), 0);
  EXPECT_TRUE(sink.messages.empty());
}

TEST_F(PortJobsTest, UnknownDriverPassesOnlyTheJobEndedRecord) {
  struct Case {
    uint16_t type;
    int result;
    size_t messages;
  };
  const Case cases[] = {{0x0207, 1, 1}, {0x0206, 0, 0}, {0x0201, 0, 0}, {0x0240, 0, 0}};
  for (const Case& c : cases) {
    sink.messages.clear();
    EXPECT_EQ(Feed(c.type, "LPT1:", {}, "Some Other Printer"), c.result) << std::hex << c.type;
    EXPECT_EQ(sink.messages.size(), c.messages) << std::hex << c.type;
  }
  Feed(0x0207, "LPT1:", {}, "Some Other Printer");
  EXPECT_EQ(sink.messages.back().message, SCM_EVENT_0207);
  EXPECT_EQ(sink.messages.back().driver, "Some Other Printer");
}

TEST_F(PortJobsTest, SelectedForDisplayThenAskedForItsMonitorState) {
  Feed(0x0240, "LPT2:");
  ExpectSequence(sink.messages,
                 {{SCM_ADD_PRINTER, 0, "LPT2:"}, {SCM_PORT_ACTIVE, 1, "LPT2:"}, {SCM_LANGMON_PORT, 0, "LPT2:"}});
  EXPECT_EQ(analyzer.entry(analyzer.FindPortEntry("LPT2:")).stat_mode, 1u);
  sink.messages.clear();
  Feed(0x02F0, "LPT2:");
  ExpectSequence(sink.messages, {{SCM_MONITOR_STATE, 1, "LPT2:"}});
  sink.messages.clear();
  EXPECT_EQ(Feed(0x02F0, "LPT9:"), 0);
  EXPECT_TRUE(sink.messages.empty());
}

TEST_F(PortJobsTest, ClosingAPortFreesItsEntryAndSnapshot) {
  Feed(0x0201, "LPT1:");
  Feed(0x0201, "LPT2:");
  sink.messages.clear();
  analyzer.ClosePort("LPT1:");
  ExpectSequence(sink.messages, {{SCM_LANGMON_EVENT, 0x401, "LPT1:"}});
  EXPECT_EQ(analyzer.FindPortEntry("LPT1:"), -1);
  EXPECT_EQ(analyzer.FindSnapshot("LPT1:"), -1);
  EXPECT_EQ(analyzer.active_ports(), 1);
  EXPECT_EQ(analyzer.snapshot_count(), 1);
  sink.messages.clear();
  analyzer.ClosePort("LPT1:");
  EXPECT_TRUE(sink.messages.empty());
  // The freed place is taken by the next new port.
  Feed(0x0201, "LPT3:");
  EXPECT_EQ(analyzer.FindPortEntry("LPT3:"), 0);
}

TEST_F(PortJobsTest, PortExportsAnswerNotFoundForUnknownPorts) {
  EXPECT_EQ(analyzer.JobId("LPT1:"), 0u);
  EXPECT_EQ(analyzer.SetStatMode("LPT1:", 1), -1);
  EXPECT_EQ(analyzer.SetExeStatus("LPT1:", 39), -1);
  Feed(0x0201, "LPT1:");
  EXPECT_EQ(analyzer.SetStatMode("LPT1:", 1), 1);
  EXPECT_EQ(analyzer.entry(0).stat_mode, 1u);
  analyzer.SetPrinterName("LPT1:", "Office");
  EXPECT_STREQ(analyzer.entry(0).queue, "Office");
}

// The analysis's own codes say more once the job's data are complete (17 to
// 19 read 32 to 34) or a port error is known (37 to 39 read 40 to 42).
TEST_F(PortJobsTest, AnalysisStatesAreSubstitutedByJobAndError) {
  Feed(0x0201, "LPT1:");
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 17);  // no job yet: as set
  Feed(0x0204, "LPT1:");
  const std::string paper_out = "PID:0000;DJS:NO;DBS:NO;DOC:1500,00,NO;DSC:5B00;";
  Feed(0x1000, "LPT1:", std::vector<uint8_t>(paper_out.begin(), paper_out.end()));
  Feed(0x0202, "LPT1:");  // the data are complete while the printer reports an error: the job goes on
  ASSERT_EQ(analyzer.entry(0).job_state, 1u);
  Feed(0x0201, "LPT1:");  // the port started again while the job's data are complete
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 32);

  Feed(0x0201, "LPT2:");
  Feed(0x1000, "LPT2:", std::vector<uint8_t>(paper_out.begin(), paper_out.end()));
  Feed(0x0305, "LPT2:", Word32(0x10000));
  Feed(0x0110, "LPT2:");  // a page start while the port error waits: held, 37 reads 40
  EXPECT_EQ(analyzer.MonitorState("LPT2:"), 40);
}

TEST_F(PortJobsTest, MonitorStateFromTheMonitorIsStoredWithoutSubstitution) {
  Feed(0x0201, "LPT1:");
  EXPECT_EQ(analyzer.SetExeStatus("LPT1:", 0x10027), 0);
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 39);
  // A port error makes the analysis's own 37 to 39 read 40 to 42; the
  // monitor's 39 stays 39.
  Feed(0x0305, "LPT1:", Word32(0x10000));
  EXPECT_EQ(analyzer.SetExeStatus("LPT1:", 39), 0);
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 39);
}

}  // namespace
}  // namespace trsm::statcore::testing

// The exports by which the monitor ends a port's job or picks the displayed
// printer itself, and the model resource library of the displayed printer.
#include "message_table.h"

#include <dialogs/status_dialogs.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trsm::statcore::testing {
namespace {

constexpr const char* kDriver = "Ulvar PX-03 Printer";
constexpr const char* kPaperOut = "PID:0000;DJS:NO;DBS:NO;DOC:1500,00,NO;DSC:5B00;";

class JobEndExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    analyzer.SetDialogs(dialogs);
    analyzer.ResetForNewWindow();
  }
  void Feed(uint16_t type, const std::string& port, std::vector<uint8_t> item = {}) {
    auto record = MakeRecord(type, kDriver, port, std::move(item));
    analyzer.Analyse(record.data());
  }
  void Reply(const std::string& port, const std::string& text) {
    Feed(0x1000, port, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // A displayed port whose job data are complete while the printer still
  // reports an error, so that the job is not over yet (job state 1).
  void JobInProgress(const std::string& port) {
    Feed(0x0201, port);
    Feed(0x0204, port);
    Reply(port, kPaperOut);
    Feed(0x0202, port);
    ASSERT_GE(analyzer.FindPortEntry(port.c_str()), 0);
    ASSERT_EQ(Job(port).job_state, 1u);
  }
  const PortJobEntry& Job(const std::string& port) const {
    return analyzer.entry(analyzer.FindPortEntry(port.c_str()));
  }
  bool HasEntry(const std::string& port) const { return analyzer.FindPortEntry(port.c_str()) >= 0; }

  trsm::testing::ScopedMachine machine;
  RecordingSink sink;
  StatusDialogs dialogs;
  StatusAnalyzer analyzer{sink};
};

TEST_F(JobEndExportsTest, ComCloseCheck) {
  const std::vector<Out> port_done = {
      {SCM_LANGMON_EVENT, 0x401, "COM1:"}, {SCM_REMOVE_PRINTER, 0, "COM1:"}, {SCM_NO_PORTS, 0, ""}};
  struct Case {
    const char* what;
    std::string port;
    int job_state;              // 0, 1 or 2 before the call
    int32_t port_error;         // sent with job information 5 after the data complete, 0 = none
    int answer;
    std::vector<Out> out;
    bool entry_left;
  };
  const std::vector<Case> cases = {
      {"not a serial port", "LPT1:", 1, 0, 0, {}, true},
      {"no job", "COM1:", 0, 0, 0, {}, true},
      {"job over", "COM1:", 1, 0, 1, port_done, false},
      {"next job started", "COM1:", 2, 0, 0, {{SCM_LANGMON_EVENT, 0x108, "COM1:"}}, true},
      {"known port error", "COM1:", 1, 0x20004, 0, {{SCM_DRIVER_NOTIFY, 0, "COM1:"}}, true},
      {"other port error", "COM1:", 1, 0x7, 1, port_done, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SetUp();
    if (test.job_state == 0) {
      Feed(0x0201, test.port);
    } else {
      Feed(0x0201, test.port);
      Feed(0x0204, test.port);
      Reply(test.port, kPaperOut);
      Feed(0x0202, test.port);
      if (test.job_state == 2) Feed(0x0204, test.port);
      if (test.port_error != 0) Feed(0x0305, test.port, Word32(static_cast<uint32_t>(test.port_error)));
      ASSERT_TRUE(HasEntry(test.port));
      ASSERT_EQ(Job(test.port).job_state, static_cast<uint32_t>(test.job_state));
    }
    sink.messages.clear();
    EXPECT_EQ(analyzer.CloseCheck(test.port.c_str()), test.answer);
    EXPECT_EQ(Render(sink.messages), Render(test.out));
    EXPECT_EQ(HasEntry(test.port), test.entry_left);
    if (test.job_state == 2) {
      EXPECT_EQ(Job(test.port).job_state, 0u);
      EXPECT_EQ(analyzer.MonitorState(test.port.c_str()), 36);
      EXPECT_EQ(analyzer.live().popup_allowed, 1);
    }
    // Leave nothing for the next case.
    analyzer.ClosePort(test.port.c_str());
    sink.messages.clear();
  }
}

TEST_F(JobEndExportsTest, JobEndFinishesTheJobOrLetsTheNextOneGoOn) {
  JobInProgress("LPT1:");
  Feed(0x0204, "LPT1:");  // a second job starts while the printer is busy
  sink.messages.clear();
  analyzer.EndJob("LPT1:");
  EXPECT_EQ(Render(sink.messages), Render(std::vector<Out>{{SCM_LANGMON_EVENT, 0x108, "LPT1:"}}));
  EXPECT_EQ(Job("LPT1:").job_state, 0u);
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 36);

  Feed(0x0305, "LPT1:", Word32(0x10000));
  sink.messages.clear();
  analyzer.EndJob("LPT1:");
  EXPECT_EQ(Render(sink.messages), Render(std::vector<Out>{{SCM_DRIVER_NOTIFY, 0, "LPT1:"},
                                           {SCM_LANGMON_EVENT, 0x401, "LPT1:"},
                                           {SCM_REMOVE_PRINTER, 0, "LPT1:"},
                                           {SCM_NO_PORTS, 0, ""}}));
  EXPECT_FALSE(HasEntry("LPT1:"));
  sink.messages.clear();
  analyzer.EndJob("LPT1:");
  EXPECT_TRUE(sink.messages.empty());
}

// The monitor picks the displayed printer: it is shown as it was last
// analysed, and the dialogs it still owes get their chance.
TEST_F(JobEndExportsTest, CurDispPortDisplaysThePair) {
  JobInProgress("LPT1:");
  Feed(0x0201, "LPT2:");
  Reply("LPT2:", kPaperOut);  // analysed while not displayed
  dialogs.Forget();
  sink.messages.clear();
  EXPECT_EQ(analyzer.DisplayPair(PortPair{"LPT2:", kDriver}), 1);
  EXPECT_STREQ(analyzer.displayed_port(), "LPT2:");
  ASSERT_FALSE(sink.messages.empty());
  EXPECT_EQ(sink.messages[0].message, SCM_SELECT_PRINTER);
  EXPECT_EQ(sink.messages[0].port, "LPT2:");
  bool status_sent = false;
  for (const SentMessage& sent : sink.messages)
    if (sent.message == SCM_STATUS) status_sent = sent.value == 22;
  EXPECT_TRUE(status_sent);
  ASSERT_EQ(dialogs.recorded(), 1u);
  EXPECT_EQ(dialogs.call(0).kind, DialogCallKind::kPendingDialogs);
  EXPECT_STREQ(dialogs.call(0).port, "LPT2:");

  sink.messages.clear();
  EXPECT_EQ(analyzer.DisplayPair(PortPair{"LPT2:", kDriver}), 0);
  EXPECT_EQ(analyzer.DisplayPair(PortPair{"LPT2:", nullptr}), 0);
  EXPECT_EQ(analyzer.DisplayPair(PortPair{"LPT2:", "Unknown Printer"}), 0);
  EXPECT_TRUE(sink.messages.empty());
}

// Events of a printer that is not displayed still reach the dialogs, which
// decide for themselves what such a printer needs.
TEST_F(JobEndExportsTest, EventsOfAPrinterNotDisplayedReachTheDialogs) {
  JobInProgress("LPT1:");
  Feed(0x0201, "LPT2:");
  Feed(0x0204, "LPT2:");
  dialogs.Forget();
  Feed(0x0102, "LPT2:");
  Feed(0x0307, "LPT2:");  // the job's data were counted: no dialogs until its first page
  Feed(0x0106, "LPT2:");
  Feed(0x0104, "LPT2:");
  Feed(0x0106, "LPT2:");
  std::vector<std::string> calls;
  for (size_t i = 0; i < dialogs.recorded(); ++i)
    calls.push_back(std::to_string(dialogs.call(i).code) + " " + dialogs.call(i).port);
  EXPECT_EQ(calls, (std::vector<std::string>{"2 LPT2:", "4 LPT2:", "6 LPT2:"}));
  EXPECT_STREQ(analyzer.displayed_port(), "LPT1:");
}

TEST_F(JobEndExportsTest, DisplayedPrinterLoadsItsModelResources) {
  machine.Install(TRSM_BUILT_MODULE("statres"), "statres.so");
  EXPECT_EQ(analyzer.model_library(), nullptr);
  Feed(0x0201, "LPT1:");
  Feed(0x0204, "LPT1:");
  ASSERT_NE(analyzer.model_library(), nullptr);
  char name[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(analyzer.model_library(), name, sizeof name), 0u);
  EXPECT_TRUE(std::string(name).ends_with("statres.dll")) << name;

  // A model whose library is not installed displays without one.
  auto record = MakeRecord(0x0201, "Ulvar PX-01", "LPT2:");
  analyzer.Analyse(record.data());
  EXPECT_EQ(analyzer.DisplayPair(PortPair{"LPT2:", "Ulvar PX-01"}), 1);
  EXPECT_EQ(analyzer.model_library(), nullptr);
}

}  // namespace
}  // namespace trsm::statcore::testing

// A print job end to end: the printer simulator serves a PX-03 on
// TRUSBPRN01, the status monitor runs in this process (so its window can be
// read through the automation interface) with the real analysis library,
// starts the real port service and follows what the printer reports: idle,
// printing, paper out with its guidance, paper loaded again, and the close
// that ends it once the job is over.
#include "print_job_machine.h"
#include "statmon_internal.h"
#include "window_view.h"

#include <langmon_session.h>

#include <platform/automation.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <string>

namespace {

using trsm::langmon::LangmonSession;
using trsm::statmon::demo::kPort;
using trsm::statmon::demo::MonitorRun;
using trsm::statmon::demo::ServiceWindow;
using trsm::testing::WaitUntil;
namespace automation = trsm::platform::automation;
namespace demo = trsm::statmon::demo;
namespace statmon = trsm::statmon;

class PrintJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(machine_.Prepare({TRSM_BUILT_PROGRAM("statmon"), TRSM_BUILT_PROGRAM("portcom"),
                                TRSM_BUILT_MODULE("statcore"), TRSM_BUILT_MODULE("statres"),
                                TRSM_BUILT_MODULE("monres"), TRSM_BUILT_MODULE("langmon"),
                                TRSM_BUILT_MODULE("usbportmon"), TRSM_BUILT_MODULE("fwportmon")}),
              "");
  }
  void TearDown() override { machine_.Stop(); }

  HWND Display() const { return demo::DisplayWindow(); }
  std::string Text(int id) const { return demo::ControlText(id); }
  int GaugeValue() const { return demo::GaugeValue(); }
  // A command to the simulated printer; fails the test when refused.
  void Printer(const std::string& command) { ASSERT_EQ(machine_.Printer(command), "") << command; }

  trsm::testing::ScopedMachine root_;
  demo::PrintJobMachine machine_;
};

TEST_F(PrintJobTest, TheWindowFollowsAPrintJobWithAPaperOut) {
  LangmonSession langmon(kPort);
  ASSERT_TRUE(langmon.valid());
  MonitorRun run;
  std::future<int>& monitor = run.result();

  ASSERT_TRUE(WaitUntil([&] { return Display() && IsWindowVisible(Display()); }, std::chrono::milliseconds(15000)));
  EXPECT_EQ(automation::Text(Display()), "Printer PX-03 - TRUSBPRN01");
  ASSERT_TRUE(WaitUntil([&] { return !Text(statmon::kCtlStatusText).empty(); }, std::chrono::milliseconds(20000)));
  const std::string idle = Text(statmon::kCtlStatusText);

  Printer("@TRUSBPRN01 print 4 1500");
  ASSERT_TRUE(WaitUntil([&] { return Text(statmon::kCtlStatusText) != idle; }, std::chrono::milliseconds(20000))) << idle;
  const std::string printing = Text(statmon::kCtlStatusText);
  EXPECT_EQ(printing, "Printing");
  Printer("@TRUSBPRN01 paper-out");
  ASSERT_TRUE(WaitUntil([&] { return Text(statmon::kCtlStatusText) != printing; }, std::chrono::milliseconds(20000)));
  const std::string paper_out = Text(statmon::kCtlStatusText);
  HWND tab = automation::FindControl(Display(), statmon::kCtlTabControl);
  ASSERT_TRUE(automation::SelectTab(tab, 1));
  const std::string guidance = Text(statmon::kGuidanceText);
  ASSERT_TRUE(automation::SelectTab(tab, 0));
  Printer("@TRUSBPRN01 paper-loaded");
  ASSERT_TRUE(WaitUntil([&] { return Text(statmon::kCtlStatusText) != paper_out; }, std::chrono::milliseconds(20000)));
  EXPECT_EQ(paper_out, "Paper out");
  EXPECT_EQ(guidance, "Load paper into the paper support.");
  EXPECT_EQ(Text(statmon::kCtlStatusText), printing) << "paper out [" << paper_out << "]";

  PostMessageA(Display(), WM_CLOSE, 0, 0);
  ASSERT_EQ(monitor.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  EXPECT_EQ(monitor.get(), 0);
}

// The language monitor's job as it sends it: the port opened, the queue
// name, the job's start with its spooler job id, then the bytes written so
// far. The progress is those bytes over the spooler job's size; the page
// count is the printer's page counter, read from its replies once bytes flow.
// The printer's return to idle after the job's data ends both.
TEST_F(PrintJobTest, ProgressAndPageCountFollowALanguageMonitorJob) {
  constexpr DWORD kJobId = 7;
  constexpr DWORD kJobBytes = 40000;
  constexpr int kPages = 4;
  ASSERT_EQ(machine_.AddSpoolJob({kJobId, "Quarterly report", kJobBytes, kPages}), "");

  LangmonSession langmon(kPort);
  ASSERT_TRUE(langmon.valid());
  MonitorRun run;
  ASSERT_TRUE(WaitUntil([&] { return Display() && IsWindowVisible(Display()); }, std::chrono::milliseconds(15000)));
  ASSERT_TRUE(WaitUntil([&] { return !Text(statmon::kCtlStatusText).empty(); }, std::chrono::milliseconds(20000)));
  EXPECT_EQ(Text(statmon::kCtlPageCount), "");

  const char* driver = "Ulvar PX-03 Printer";
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0201, driver, kPort, ""));
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0306, driver, kPort, "Printer PX-03"));
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0204, driver, kPort, ""));
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0102, driver, kPort, ""));
  ASSERT_TRUE(LangmonSession::SendJobNumber(0x0301, driver, kPort, kJobId));
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0104, driver, kPort, ""));

  // Each page's bytes go out before the printer prints it.
  for (int page = 1; page <= kPages; ++page) {
    const int percent = page * 100 / kPages;
    ASSERT_TRUE(LangmonSession::SendJobNumber(0x0304, driver, kPort, kJobBytes / kPages * page));
    EXPECT_TRUE(WaitUntil([&] { return Text(statmon::kCtlProgressText) == std::to_string(percent) + "%"; },
                          std::chrono::milliseconds(5000)))
        << "page " << page << ": " << Text(statmon::kCtlProgressText);
    EXPECT_EQ(GaugeValue(), percent);
    // Pages take longer than the port service's poll cycle, so that each is seen.
    if (page == 1) Printer("@TRUSBPRN01 print 4 3500");
    EXPECT_TRUE(WaitUntil([&] { return Text(statmon::kCtlPageCount) == std::to_string(page); }, std::chrono::milliseconds(10000)))
        << "page " << page << ": [" << Text(statmon::kCtlPageCount) << "]";
  }
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0202, driver, kPort, ""));
  EXPECT_TRUE(WaitUntil([&] { return Text(statmon::kCtlPageCount).empty(); }, std::chrono::milliseconds(15000)))
      << Text(statmon::kCtlPageCount);
  EXPECT_EQ(GaugeValue(), 0);
}

// The language monitor's job: the port opened for it shows the job's comment;
// closing the window meanwhile only hides it, and the job's end then ends the program.
TEST_F(PrintJobTest, ClosedDuringALanguageMonitorJobTheWindowHidesUntilTheJobEnds) {
  LangmonSession langmon(kPort);
  ASSERT_TRUE(langmon.valid());
  MonitorRun run;
  std::future<int>& monitor = run.result();
  ASSERT_TRUE(WaitUntil([&] { return Display() && IsWindowVisible(Display()); }, std::chrono::milliseconds(15000)));

  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0201, "Ulvar PX-03 Printer", kPort, ""));
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0302, "Ulvar PX-03 Printer", kPort, "Quarterly report"));
  EXPECT_TRUE(WaitUntil([&] { return Text(1171) == "Quarterly report"; }, std::chrono::milliseconds(5000)))
      << Text(1171);

  PostMessageA(Display(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(Display()); }, std::chrono::milliseconds(5000)));
  EXPECT_EQ(monitor.wait_for(std::chrono::seconds(2)), std::future_status::timeout);
  ASSERT_NE(Display(), nullptr);

  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0207, "Ulvar PX-03 Printer", kPort, ""));
  ASSERT_EQ(monitor.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  EXPECT_EQ(monitor.get(), 0);
}

// The port service killed while the monitor follows the printer: the next
// start request finds the service gone, starts it again, and the window
// follows the printer once more.
TEST_F(PrintJobTest, AKilledPortServiceIsStartedAgainAndMonitoringResumes) {
  LangmonSession langmon(kPort);
  ASSERT_TRUE(langmon.valid());
  MonitorRun run;
  ASSERT_TRUE(WaitUntil([&] { return Display() && IsWindowVisible(Display()); }, std::chrono::milliseconds(15000)));
  ASSERT_TRUE(WaitUntil([&] { return !Text(statmon::kCtlStatusText).empty(); }, std::chrono::milliseconds(20000)));

  DWORD killed = 0;
  ASSERT_NE(ServiceWindow(), nullptr);
  GetWindowThreadProcessId(ServiceWindow(), &killed);
  ASSERT_NE(killed, 0u);
  ASSERT_EQ(::kill(static_cast<pid_t>(killed), SIGKILL), 0);
  ASSERT_TRUE(WaitUntil([&] { return ServiceWindow() == nullptr; }, std::chrono::milliseconds(5000)));

  // The language monitor's job announcement asks for monitoring again.
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x030B, "Ulvar PX-03 Printer", kPort, ""));
  DWORD restarted = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        HWND window = ServiceWindow();
        restarted = 0;
        if (window) GetWindowThreadProcessId(window, &restarted);
        return restarted != 0 && restarted != killed;
      },
      std::chrono::milliseconds(15000)));

  Printer("@TRUSBPRN01 paper-out");
  EXPECT_TRUE(WaitUntil([&] { return Text(statmon::kCtlStatusText) == "Paper out"; }, std::chrono::milliseconds(20000)))
      << Text(statmon::kCtlStatusText);
}

}  // namespace

// The road of a status reply through real processes: the printer simulator
// answers portcom's worker, portcom sends the status text on COMtosm, and
// statmon, started by the language monitor stand-in with the printer,
// hands each record to its analysis library (here the recording one, whose
// log shows every record the analysis gets). A short print job with a paper
// out on the way; at the session's end the port service resets the registry.
#include "polling_fixture.h"

#include "portcom/printer_status_registry.h"

#include <langmon_session.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;
using trsm::langmon::LangmonSession;
using trsm::testing::WaitUntil;

HWND ServiceWindow() { return FindWindowA("Ulvar TR Status Monitor WW Class", "Ulvar TR Status COM WW 540"); }
bool ServiceRuns() { return ServiceWindow() != nullptr; }

// Ends the port service the monitor started as the session's end would.
void EndServiceSession() {
  DWORD process_id = 0;
  if (HWND window = ServiceWindow()) GetWindowThreadProcessId(window, &process_id);
  if (process_id != 0) ::kill(static_cast<pid_t>(process_id), SIGTERM);
}

class StatusRoadTest : public PollingTest {
 protected:
  void SetUp() override {
    PollingTest::SetUp();
    machine_.Install(TRSM_BUILT_PROGRAM("portcom"), "portcom");
    machine_.Install(TRSM_BUILT_PROGRAM("statmon"), "statmon");
    machine_.Install(TRSM_BUILT_MODULE("statres"), "statres.so");
    machine_.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    machine_.Install(TRSM_BUILT_MODULE("langmon"), "langmon.so");
    machine_.Install(TRSM_BUILT_MODULE("statmon_recording_statcore"), "statcore.so");
    log_path_ = machine_.root() + "/analysis.log";
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Tests\\RecordingStatcore", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Log", 0, REG_SZ, reinterpret_cast<const BYTE*>(log_path_.c_str()),
                   static_cast<DWORD>(log_path_.size() + 1));
    RegCloseKey(key);
  }

  // The status texts the analysis got from the port service for TRUSBPRN01.
  std::vector<std::string> AnalysedTexts() const {
    const std::string prefix = "StatusAnalysis 0x1000 [Ulvar PX-03 Printer] [TRUSBPRN01] [";
    std::vector<std::string> texts;
    std::ifstream log(log_path_);
    for (std::string line; std::getline(log, line);)
      if (line.rfind(prefix, 0) == 0) texts.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
    return texts;
  }

  // Waits for an analysed text holding every one of `parts`.
  bool AnalysisSees(std::initializer_list<const char*> parts) const {
    return WaitUntil(
        [&] {
          for (const std::string& text : AnalysedTexts()) {
            bool all = true;
            for (const char* part : parts) all = all && text.find(part) != std::string::npos;
            if (all) return true;
          }
          return false;
        },
        std::chrono::milliseconds(15000));
  }

  std::string log_path_;
};

TEST_F(StatusRoadTest, PrinterStatusesReachTheMonitorsAnalysis) {
  LangmonSession langmon("TRUSBPRN01");
  ASSERT_TRUE(langmon.StartMonitor("TRUSBPRN01;Ulvar PX-03 Printer;Printer PX-03"));
  struct Guard {
    LangmonSession& session;
    ~Guard() {
      session.TerminateMonitor();
      EndServiceSession();
    }
  } guard{langmon};

  // The monitor started the port service, which polls the printer.
  EXPECT_TRUE(AnalysisSees({"PID:0000;", "DJS:NO;", "DOC:0000,00,NO;"})) << "idle";
  EXPECT_TRUE(ServiceRuns());
  Printer("@TRUSBPRN01 print 4 1500");
  EXPECT_TRUE(AnalysisSees({"DJS:PR;"})) << "printing";
  Printer("@TRUSBPRN01 paper-out");
  EXPECT_TRUE(AnalysisSees({"DJS:PR;", ",1000;"})) << "paper out";
  Printer("@TRUSBPRN01 paper-loaded");
  EXPECT_TRUE(AnalysisSees({"PID:0000;", "DJS:NO;", "DOC:0000,00,NO;"})) << "recovered, job done";
  const std::vector<std::string> texts = AnalysedTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front().find("PID:0000;"), 0u) << texts.front();

  // The monitor closes. Whether its closing rules stop the port's
  // monitoring (the service then ends itself) or the session's end stops
  // the service, nothing is left claiming monitoring.
  ASSERT_TRUE(LangmonSession::CloseMonitor());
  EXPECT_EQ(langmon.WaitMonitorExit(10000), std::optional<DWORD>(0));
  Sleep(1500);
  EndServiceSession();
  EXPECT_TRUE(WaitUntil([] { return !ServiceRuns(); }));
  EXPECT_EQ(CountInLog("TRUSBPRN01 closing command"), 1u);
  const std::string port = std::string(kStatusRootKey) + "\\KVP0001";
  for (const std::string& path : {port, port + "\\PX-03"}) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << path;
    DWORD monitoring = 1;
    DWORD size = sizeof monitoring;
    RegQueryValueExA(key, path == port ? "PortMonitoring" : "Monitoring", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(&monitoring), &size);
    RegCloseKey(key);
    EXPECT_EQ(monitoring, 0u) << path;
  }
}

}  // namespace
}  // namespace trsm::portcom

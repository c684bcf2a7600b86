// Start-up of the status monitor as the language monitor and the user see
// it, with real statmon processes in a test machine: which command lines
// end at once, the ready answer of a port-only start, the printer's
// start-monitoring request, the "icon" wait, port aliases, the hand-over to
// a running instance, a missing library, a missing export, the records the
// analysis gets, and the orderly end on the close command and on SIGTERM.
#include "monitor_machine.h"

#include <catalogue/printer_discovery.h>
#include <mailslot/channel_names.h>
#include <mailslot/port_service_start.h>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace trsm::statmon::testing;
using trsm::langmon::LangmonSession;
using trsm::testing::WaitUntil;

constexpr DWORD kQuickEndMs = 5000;

// Ends the monitor of `session` when a test stops half-way.
struct MonitorGuard {
  LangmonSession& session;
  ~MonitorGuard() { session.TerminateMonitor(); }
};

HWND DisplayWindowTitled(const std::string& title) { return FindWindowA(kDisplayClass, title.c_str()); }

TEST(StatmonStartup, CommandLinesWithoutAUsablePrinterEndAtOnce) {
  MonitorMachine machine;
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.valid());
  for (const char* tail : {"", "   ", "LPT1:;Ulvar PX-03 Printer", "LPT1:;Ulvar PX-99;Someone's printer"}) {
    ASSERT_TRUE(langmon.StartMonitor(tail));
    MonitorGuard guard{langmon};
    EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0)) << "[" << tail << "]";
    EXPECT_FALSE(langmon.NextArrival(0)) << "[" << tail << "]";
  }
  EXPECT_TRUE(machine.AnalysisLog().empty());
  EXPECT_TRUE(ComToSmIsFree());
}

TEST(StatmonStartup, APortAloneIsAnsweredReadyAndTheCloseCommandEndsEverything) {
  MonitorMachine machine;
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.valid());
  ASSERT_TRUE(langmon.StartMonitor("LPT1:"));
  MonitorGuard guard{langmon};
  auto answer = langmon.NextArrival(10000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, 769);
  EXPECT_TRUE(answer->data.empty());
  // The analysis was bound and told the window and the Windows release (98).
  EXPECT_TRUE(machine.AnalysisLogHas("SetKvstmonHandle"));
  EXPECT_TRUE(machine.AnalysisLogHas("SetMenuItem win98=1"));
  EXPECT_FALSE(ComToSmIsFree());

  ASSERT_TRUE(LangmonSession::CloseMonitor());
  EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
  // Both slots went with the monitor: a new one could take the lock at once.
  EXPECT_TRUE(ComToSmIsFree());
  EXPECT_FALSE(LangmonSession::SendJobRecord(0x0207, kDriver, "LPT1:", ""));
}

TEST(StatmonStartup, SigtermEndsTheMonitorCleanly) {
  MonitorMachine machine;
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.StartMonitor("LPT1:"));
  MonitorGuard guard{langmon};
  auto answer = langmon.NextArrival(10000);
  ASSERT_TRUE(answer);
  ASSERT_EQ(::kill(static_cast<pid_t>(langmon.monitor_process_id()), SIGTERM), 0);
  EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
  EXPECT_TRUE(ComToSmIsFree());
}

TEST(StatmonStartup, APrinterIsShownAndItsMonitoringRequested) {
  MonitorMachine machine;
  PortServicePlayer service;
  ASSERT_TRUE(service.valid());
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.StartMonitor("lpt1;Ulvar PX-03 Printer;PX-03 on LPT1"));
  MonitorGuard guard{langmon};

  auto request = service.NextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->record.type, 1);
  EXPECT_EQ(request->record.driver, kDriver);
  EXPECT_EQ(request->record.port, "LPT1:");  // the port as the monitor keeps it
  ASSERT_TRUE(request->block);
  EXPECT_EQ(request->block->poll_interval_ms, 2000u);
  EXPECT_EQ(request->block->printer_name, "PX-03 on LPT1");
  EXPECT_EQ(request->block->short_name, "PX-03");
  EXPECT_TRUE(WaitUntil([] { return DisplayWindowTitled("PX-03 on LPT1 - LPT1:") != nullptr; }));
  EXPECT_TRUE(machine.AnalysisLogHas("StatusAnalysis 0x0240 [Ulvar PX-03 Printer] [LPT1:] []"));
  EXPECT_TRUE(machine.AnalysisLogHas("CurDispPort [LPT1:]"));
  EXPECT_FALSE(langmon.NextArrival(0));  // a printer start has no ready answer

  ASSERT_TRUE(LangmonSession::CloseMonitor());
  EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
}

TEST(StatmonStartup, RecordsReachTheAnalysisWithTheirTypes) {
  MonitorMachine machine;
  PortServicePlayer service;
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.StartMonitor("LPT1:;Ulvar PX-03 Printer;PX-03 on LPT1"));
  MonitorGuard guard{langmon};
  ASSERT_TRUE(service.NextRequest());

  // The port service's records, in order: dropped ones leave no line, so
  // the line after them shows that they were read and passed over.
  ASSERT_TRUE(PortServicePlayer::Send(1, kDriver, "LPT7:", "DSC:00;"));   // a port the monitor does not know
  ASSERT_TRUE(PortServicePlayer::Send(769, "", "", ""));                  // outside the handshake
  ASSERT_TRUE(PortServicePlayer::Send(1, kDriver, "LPT1:", "DSC:00;"));
  ASSERT_TRUE(PortServicePlayer::Send(262, kDriver, "LPT1:", ""));
  ASSERT_TRUE(PortServicePlayer::Send(270, kDriver, "LPT1:", ""));        // no analysis type
  ASSERT_TRUE(PortServicePlayer::Send(269, kDriver, "LPT1:", ""));
  // The language monitor's records go as they are.
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0207, kDriver, "LPT1:", "job"));

  ASSERT_TRUE(machine.WaitForAnalysisLine("StatusAnalysis 0x0207 [Ulvar PX-03 Printer] [LPT1:] [job]"));
  ASSERT_TRUE(machine.WaitForAnalysisLine("StatusAnalysis 0x0117 [Ulvar PX-03 Printer] [LPT1:] []"));
  std::vector<std::string> analysed;
  for (const std::string& line : machine.AnalysisLog())
    if (line.rfind("StatusAnalysis 0x1", 0) == 0 || line.rfind("StatusAnalysis 0x01", 0) == 0)
      analysed.push_back(line);
  EXPECT_EQ(analysed, (std::vector<std::string>{
                          "StatusAnalysis 0x1000 [Ulvar PX-03 Printer] [LPT1:] [DSC:00;]",
                          "StatusAnalysis 0x0108 [Ulvar PX-03 Printer] [LPT1:] []",
                          "StatusAnalysis 0x0117 [Ulvar PX-03 Printer] [LPT1:] []",
                      }));
}

TEST(StatmonStartup, TheIconWordWaitsThreeSecondsAndStartsMinimised) {
  MonitorMachine machine;
  PortServicePlayer service;
  LangmonSession langmon("LPT1:");
  const DWORD start = GetTickCount();
  ASSERT_TRUE(langmon.StartMonitor("LPT1:;Ulvar PX-03 Printer;PX-03 on LPT1;icon"));
  MonitorGuard guard{langmon};
  auto request = service.NextRequest();
  ASSERT_TRUE(request);
  EXPECT_GE(GetTickCount() - start, 3000u);
  // Minimised, the window keeps its caption instead of the printer's name.
  EXPECT_NE(DisplayWindowTitled(kCaption), nullptr);
  EXPECT_EQ(DisplayWindowTitled("PX-03 on LPT1 - LPT1:"), nullptr);
}

TEST(StatmonStartup, APortAliasIsTranslatedBeforeUse) {
  MonitorMachine machine;
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, trsm::catalogue::kPortEntryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "DOT4_001", 0, REG_SZ, reinterpret_cast<const BYTE*>("LPT2:"), 6);
  RegCloseKey(key);
  PortServicePlayer service;
  LangmonSession langmon("DOT4_001");
  ASSERT_TRUE(langmon.StartMonitor("DOT4_001;Ulvar PX-03 Printer;PX-03"));
  MonitorGuard guard{langmon};
  auto request = service.NextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->record.port, "LPT2:");
}

TEST(StatmonStartup, ASecondMonitorHandsItsCommandLineToTheFirst) {
  MonitorMachine machine;
  PortServicePlayer service;
  LangmonSession first("LPT1:");
  ASSERT_TRUE(first.StartMonitor("LPT1:"));
  MonitorGuard first_guard{first};
  ASSERT_TRUE(first.NextArrival(10000));

  // A printer: the second instance ends and the first monitors the printer.
  LangmonSession second("LPT2:");
  ASSERT_TRUE(second.StartMonitor("LPT2:;Ulvar PX-03 Printer;PX-03 on LPT2"));
  MonitorGuard second_guard{second};
  EXPECT_EQ(second.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
  auto request = service.NextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->record.type, 1);
  EXPECT_EQ(request->record.port, "LPT2:");
  ASSERT_TRUE(request->block);
  EXPECT_EQ(request->block->printer_name, "PX-03 on LPT2");
  EXPECT_TRUE(machine.WaitForAnalysisLine("SetStatMode [LPT2:] 1"));
  // The first now knows the printer: the service's records for it count.
  ASSERT_TRUE(PortServicePlayer::Send(1, kDriver, "LPT2:", "DSC:01;"));
  EXPECT_TRUE(machine.WaitForAnalysisLine("StatusAnalysis 0x1000 [Ulvar PX-03 Printer] [LPT2:] [DSC:01;]"));

  // A port alone: the first answers ready on that port's channel.
  LangmonSession third("LPT3:");
  ASSERT_TRUE(third.StartMonitor("LPT3:"));
  MonitorGuard third_guard{third};
  auto answer = third.NextArrival(10000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, 769);
  EXPECT_EQ(third.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
  EXPECT_EQ(first.WaitMonitorExit(0), std::nullopt);  // the first still runs
}

TEST(StatmonStartup, ALockHeldWithoutAWindowIsRetriedForAboutASecond) {
  MonitorMachine machine;
  LangmonSession langmon("LPT1:");
  {
    // Held for good: the monitor gives up silently after its retries.
    auto lock = trsm::mailslot::CreateSlot(trsm::mailslot::ChannelName(trsm::mailslot::Channel::kComToSm));
    ASSERT_TRUE(lock.valid());
    const DWORD start = GetTickCount();
    ASSERT_TRUE(langmon.StartMonitor("LPT1:"));
    MonitorGuard guard{langmon};
    EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
    EXPECT_GE(GetTickCount() - start, 1200u);
    EXPECT_FALSE(langmon.NextArrival(0));
  }
  {
    // Let go during the retries: the monitor takes the lock and runs.
    auto lock = trsm::mailslot::CreateSlot(trsm::mailslot::ChannelName(trsm::mailslot::Channel::kComToSm));
    ASSERT_TRUE(lock.valid());
    ASSERT_TRUE(langmon.StartMonitor("LPT1:"));
    MonitorGuard guard{langmon};
    Sleep(600);
    lock.Reset();
    auto answer = langmon.NextArrival(10000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, 769);
    ASSERT_TRUE(LangmonSession::CloseMonitor());
    EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
  }
}

TEST(StatmonStartup, WithoutTheUserInterfaceLibraryAPortIsRefused) {
  MonitorMachine machine({.monres = false});
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.StartMonitor("LPT1:"));
  MonitorGuard guard{langmon};
  auto answer = langmon.NextArrival(10000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, 770);
  EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
}

TEST(StatmonStartup, WithoutThePortServiceAPrinterStartEnds) {
  MonitorMachine machine;
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.StartMonitor("LPT1:;Ulvar PX-03 Printer;PX-03 on LPT1"));
  MonitorGuard guard{langmon};
  EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
  EXPECT_TRUE(ComToSmIsFree());
}

TEST(StatmonStartup, AStartedPortServiceIsWaitedForAndItsRefusalKeepsTheRequestBack) {
  for (int16_t answer : {769, 770}) {
    MonitorMachine machine({.portcom_answer = answer});
    LangmonSession langmon("LPT1:");
    ASSERT_TRUE(langmon.StartMonitor("LPT1:;Ulvar PX-03 Printer;PX-03 on LPT1"));
    MonitorGuard guard{langmon};
    const std::string unreachable = "StatusAnalysis 0x0101 [Ulvar PX-03 Printer] [LPT1:] []";
    if (answer == 769) {
      EXPECT_TRUE(WaitUntil([&] { return !machine.PortServiceLog().empty(); }));
      EXPECT_EQ(machine.PortServiceLog(), std::vector<std::string>{"1 [Ulvar PX-03 Printer] [LPT1:] [PX-03 on LPT1]"});
      EXPECT_FALSE(machine.AnalysisLogHas(unreachable));
    } else {
      // The service failed: the analysis shows the printer as unreachable
      // and no start request goes out.
      EXPECT_TRUE(machine.WaitForAnalysisLine(unreachable));
      Sleep(500);
      EXPECT_TRUE(machine.PortServiceLog().empty());
    }
    ASSERT_TRUE(LangmonSession::CloseMonitor());
    EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
    HWND service = FindWindowA(trsm::mailslot::kPortServiceClass, trsm::mailslot::kPortServiceTitle);
    if (service) PostMessageA(service, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil(
        [] { return !FindWindowA(trsm::mailslot::kPortServiceClass, trsm::mailslot::kPortServiceTitle); }));
  }
}

TEST(StatmonStartup, TheRealAnalysisLibraryAddsTheCommandLinePrinter) {
  MonitorMachine machine({.analysis = Analysis::kReal});
  PortServicePlayer service;
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.StartMonitor("LPT1:;Ulvar PX-03 Printer;PX-03 on LPT1"));
  MonitorGuard guard{langmon};
  // The request goes out only for a printer the analysis has added.
  auto request = service.NextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->record.port, "LPT1:");
  ASSERT_TRUE(PortServicePlayer::Send(1, kDriver, "LPT1:", "DSC:00;"));
  ASSERT_TRUE(LangmonSession::SendJobRecord(0x0207, kDriver, "LPT1:", ""));
  Sleep(500);
  ASSERT_TRUE(LangmonSession::CloseMonitor());
  EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
  EXPECT_TRUE(ComToSmIsFree());
}

TEST(StatmonStartup, AnAnalysisLibraryWithoutOneExportStillServes) {
  MonitorMachine machine({.analysis = Analysis::kRecordingWithoutSetMenuItem});
  PortServicePlayer service;
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.StartMonitor("LPT1:;Ulvar PX-03 Printer;PX-03 on LPT1"));
  MonitorGuard guard{langmon};
  auto request = service.NextRequest();
  ASSERT_TRUE(request);
  ASSERT_TRUE(PortServicePlayer::Send(1, kDriver, "LPT1:", "DSC:00;"));
  EXPECT_TRUE(machine.WaitForAnalysisLine("StatusAnalysis 0x1000 [Ulvar PX-03 Printer] [LPT1:] [DSC:00;]"));
  EXPECT_TRUE(machine.AnalysisLogHas("SetKvstmonHandle"));
  for (const std::string& line : machine.AnalysisLog()) EXPECT_EQ(line.rfind("SetMenuItem", 0), std::string::npos);
  ASSERT_TRUE(LangmonSession::CloseMonitor());
  EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
}

// A setting switched from the menu is saved when the program ends and read
// again by the next run: switching it there turns it back.
TEST(StatmonStartup, SettingsSurviveARestartOfTheProgram) {
  MonitorMachine machine;
  LangmonSession langmon("LPT1:");
  ASSERT_TRUE(langmon.valid());
  auto printing = [] {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\KV Status", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
      return DWORD(99);
    DWORD value = 99;
    DWORD size = sizeof value;
    RegQueryValueExA(key, "Printing", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
  };
  for (DWORD expected : {1u, 0u}) {
    ASSERT_TRUE(langmon.StartMonitor("LPT1:"));
    MonitorGuard guard{langmon};
    auto answer = langmon.NextArrival(10000);
    ASSERT_TRUE(answer);
    HWND display = FindWindowA(kDisplayClass, nullptr);
    ASSERT_NE(display, nullptr);
    PostMessageA(display, WM_COMMAND, 1210, 0);  // "Printing"
    ASSERT_TRUE(LangmonSession::CloseMonitor());
    EXPECT_EQ(langmon.WaitMonitorExit(kQuickEndMs), std::optional<DWORD>(0));
    EXPECT_EQ(printing(), expected);
  }
}

}  // namespace

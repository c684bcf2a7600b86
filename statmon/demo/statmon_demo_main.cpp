// trsm-statmon-demo: the status monitor following a print job, in text and
// in pictures.
//
// It makes a machine root with the printer simulator's PX-03 on TRUSBPRN01
// and the real port service and analysis library, runs the status monitor
// in this process as the language monitor starts it, and plays a job of the
// language monitor: three pages with a paper out after the second and its
// recovery. At each step it prints what the monitor's window shows and saves
// a picture of it under <root>/snapshots (pausing for a person to see when
// the windows are on a real display). Then it switches "Printing" and the
// start-up entry on through the menu, closes the
// monitor, starts itself again as a new process (the monitor's restart) and
// prints what the menu shows and whether the start-up entry is still there.
//
//   statmon <root>   (built under the monitor's own file name, so that the
//                     analysis library loads; the root is a new or empty
//                     folder, or this demo's own earlier root made afresh)
//   statmon --again  (the second start, on the root the first one made)
//
// Every wait is bounded: a step that does not come ends the demo with a
// message and exit code 1.
#include <cli/command_line.h>
#include <langmon_session.h>
#include <platform/automation.h>
#include <platform/machine.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "print_job_machine.h"
#include "statmon_internal.h"
#include "window_snapshots.h"
#include "window_view.h"

namespace {

namespace fs = std::filesystem;
namespace demo = trsm::statmon::demo;
namespace automation = trsm::platform::automation;
using std::chrono::milliseconds;

using trsm::statmon::kCmdPrinting;
using trsm::statmon::kCmdStartUp;
constexpr DWORD kJobId = 7;
constexpr DWORD kJobBytes = 30000;
constexpr int kPages = 3;
// Longer than the port service's poll cycle, so that every page is seen.
constexpr int kPageMs = 3500;
constexpr int kPaperOutAfterPage = 2;
constexpr milliseconds kWindowWait{10000};
constexpr milliseconds kReplyWait{8000};
constexpr milliseconds kPageWait{6000};
constexpr DWORD kEndWaitMs = 10000;
constexpr DWORD kAgainWaitMs = 20000;
constexpr const char* kAgainArgument = "--again";

void Step(const std::string& what) {
  std::printf("- %s\n", what.c_str());
  std::fflush(stdout);
}

void Show() {
  std::printf("%s", demo::DescribeWindowView(demo::ReadWindowView()).c_str());
  std::fflush(stdout);
}

// Waits for `condition`; on time-out says what did not arrive and what the window shows.
bool Await(const std::string& what, const std::function<bool()>& condition, milliseconds limit) {
  if (automation::WaitFor(condition, limit)) return true;
  std::fprintf(stderr, "trsm-statmon-demo: %s did not arrive within %lld ms; the window shows:\n%s", what.c_str(),
               static_cast<long long>(limit.count()), demo::DescribeWindowView(demo::ReadWindowView()).c_str());
  return false;
}

bool Sent(bool sent, const char* what) {
  if (!sent) std::fprintf(stderr, "trsm-statmon-demo: cannot send %s to the monitor\n", what);
  return sent;
}

bool WindowShown() { return demo::DisplayWindow() && IsWindowVisible(demo::DisplayWindow()); }

std::string Mark(bool on) { return on ? "on" : "off"; }

constexpr trsm::cli::Program kProgram{"trsm-statmon-demo",
                                      "usage: statmon ROOT\n"
                                      "The status monitor following a print job with a paper out, in text, on a\n"
                                      "machine made in ROOT. ROOT is a new or empty folder, or this demo's own\n"
                                      "earlier root (made afresh); any other folder or a file is refused.\n"
                                      "Exit status: 0 when the demo ran to its end, 1 otherwise, 2 for a bad\n"
                                      "command line.\n"};

bool MakeRoot(const std::string& root) {
  trsm::cli::PrepareOwnOutputFolder(root, kProgram.name);
  std::error_code error;
  fs::create_directories(root + "/windows/system", error);
  fs::create_directories(root + "/windows/temp", error);
  if (error) {
    std::fprintf(stderr, "trsm-statmon-demo: cannot make %s: %s\n", root.c_str(), error.message().c_str());
    return false;
  }
  trsm::platform::SetMachineRoot(root);
  return true;
}

// The language monitor's job: opened port, queue name, job start with its
// spooler job id, the first page's bytes.
bool StartJob() {
  return Sent(demo::SendJobRecord(0x0201), "the port's opening") &&
         Sent(demo::SendJobRecord(0x0306, demo::kPrinter), "the queue name") &&
         Sent(demo::SendJobRecord(0x0204), "the job's start") && Sent(demo::SendJobRecord(0x0102), "the job event") &&
         Sent(demo::SendJobNumber(0x0301, kJobId), "the job id") &&
         Sent(demo::SendJobRecord(0x0104), "the printing event");
}

bool PageBytes(int page) {
  const int percent = page * 100 / kPages;
  return Sent(demo::SendJobNumber(0x0304, kJobBytes / kPages * page), "the bytes written") &&
         Await(
             "the progress " + std::to_string(percent) + "%",
             [&] { return demo::ControlText(trsm::statmon::kCtlProgressText) == std::to_string(percent) + "%"; },
             kReplyWait);
}

bool AwaitPage(int page) {
  return Await(
      "page " + std::to_string(page),
      [&] { return demo::ControlText(trsm::statmon::kCtlPageCount) == std::to_string(page); }, kPageWait);
}

bool AwaitStatus(const std::string& what, const std::function<bool(const std::string&)>& wanted) {
  return Await(
      what, [&] { return wanted(demo::ControlText(trsm::statmon::kCtlStatusText)); }, kReplyWait);
}

bool PrinterCommand(demo::PrintJobMachine& machine, const std::string& command) {
  const std::string answer = machine.Printer(command);
  if (answer.rfind("error", 0) == 0) {
    std::fprintf(stderr, "trsm-statmon-demo: the printer refused \"%s\": %s\n", command.c_str(), answer.c_str());
    return false;
  }
  return true;
}

bool PlayJob(demo::PrintJobMachine& machine, demo::WindowSnapshots& snapshots) {
  Step("The language monitor starts the monitor for the PX-03 on TRUSBPRN01");
  if (!Await("the monitor's window", WindowShown, kWindowWait)) return false;
  if (!AwaitStatus("the printer's idle status", [](const std::string& text) { return text == "Ready"; })) return false;
  Show();
  if (!snapshots.Take("ready")) return false;

  Step("A job of " + std::to_string(kPages) + " pages (" + std::to_string(kJobBytes) +
       " bytes) starts; the first page's bytes are written");
  if (!StartJob() || !PageBytes(1)) return false;
  Show();

  if (!PrinterCommand(machine, "@TRUSBPRN01 print " + std::to_string(kPages) + " " + std::to_string(kPageMs)))
    return false;
  for (int page = 1; page <= kPages; ++page) {
    if (page > 1) {
      if (!PageBytes(page)) return false;
    }
    if (!AwaitPage(page)) return false;
    Step(page == 1 ? std::string("The printer prints page 1")
                   : "Page " + std::to_string(page) + "'s bytes are written; the printer prints it");
    Show();
    if (page == 1) {
      if (!snapshots.Take("printing-33")) return false;
      Step("Cancel Printing asks for a confirmation; the user keeps printing");
      if (!demo::TakeCancelConfirmation(snapshots, "cancel-confirmation")) {
        std::fprintf(stderr, "trsm-statmon-demo: the cancel confirmation did not open or close\n");
        return false;
      }
    }
    if (page != kPaperOutAfterPage) continue;

    const std::string printing = demo::ControlText(trsm::statmon::kCtlStatusText);
    if (!PrinterCommand(machine, "@TRUSBPRN01 paper-out")) return false;
    if (!AwaitStatus("the paper out", [&](const std::string& text) { return text != printing; })) return false;
    Step("The printer runs out of paper");
    Show();
    std::printf("  guidance text: \"%s\"\n", demo::ReadGuidanceText().c_str());
    if (!snapshots.Take("paper-out") || !snapshots.TakeGuidance("paper-out-guidance")) return false;
    if (!PrinterCommand(machine, "@TRUSBPRN01 paper-loaded")) return false;
    const std::string next = std::to_string(page + 1);
    if (!Await(
            "the return to printing with page " + next,
            [&] {
              return demo::ControlText(trsm::statmon::kCtlStatusText) == printing &&
                     demo::ControlText(trsm::statmon::kCtlPageCount) == next;
            },
            kPageWait))
      return false;
    Step("Paper is loaded again; the printer goes on to page " + next);
    Show();
  }

  if (!Sent(demo::SendJobRecord(0x0202), "the end of the job's data")) return false;
  if (!Await(
          "the end of the printing", [] { return demo::ControlText(trsm::statmon::kCtlPageCount).empty(); },
          kReplyWait))
    return false;
  Step("The job's data are all written and the printer is idle again");
  Show();
  if (!Sent(demo::SendJobRecord(0x0207), "the job's end")) return false;
  return true;
}

// "Printing" and the start-up entry switched on through the menu.
bool SwitchSettingsOn() {
  HWND display = demo::DisplayWindow();
  if (!demo::MenuChecked(kCmdPrinting) && !automation::ChooseMenuCommand(display, kCmdPrinting)) return false;
  if (!demo::MenuChecked(kCmdStartUp) && !automation::ChooseMenuCommand(display, kCmdStartUp)) return false;
  return demo::MenuChecked(kCmdPrinting) && demo::MenuChecked(kCmdStartUp);
}

void ShowSettings() {
  std::printf("  menu: Printing %s, start-up %s\n", Mark(demo::MenuChecked(kCmdPrinting)).c_str(),
              Mark(demo::MenuChecked(kCmdStartUp)).c_str());
  std::printf("  start-up entry %s: %s\n", demo::PrintJobMachine::StartupEntryPath().c_str(),
              fs::exists(demo::PrintJobMachine::StartupEntryPath()) ? "present" : "missing");
  std::fflush(stdout);
}

bool CloseMonitor(demo::MonitorRun& run) {
  PostMessageA(demo::DisplayWindow(), WM_CLOSE, 0, 0);
  const int code = run.WaitExit(kEndWaitMs);
  if (code < 0) {
    std::fprintf(stderr, "trsm-statmon-demo: the monitor did not end within %lu ms of its close\n",
                 static_cast<unsigned long>(kEndWaitMs));
    return false;
  }
  std::printf("  the monitor ended with %d\n", code);
  return code == 0;
}

// The second start, in a process of its own: the window's menu and the
// start-up entry as the first run left them.
int RunAgain() {
  Step("The monitor starts again, in a new process");
  demo::MonitorRun run;
  if (!Await("the monitor's window", WindowShown, kWindowWait)) return 1;
  if (!AwaitStatus("the printer's idle status", [](const std::string& text) { return text == "Ready"; })) return 1;
  Show();
  ShowSettings();
  const bool kept = demo::MenuChecked(kCmdPrinting) && demo::MenuChecked(kCmdStartUp) &&
                    fs::exists(demo::PrintJobMachine::StartupEntryPath());
  if (!kept) std::fprintf(stderr, "trsm-statmon-demo: the settings or the start-up entry were not kept\n");
  Step("The window is closed");
  return CloseMonitor(run) && kept ? 0 : 1;
}

// Starts this program again for the second start and waits for its end.
bool StartAgain() {
  char self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0 || length >= sizeof self) {
    std::fprintf(stderr, "trsm-statmon-demo: cannot find its own program (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }
  std::string command = "\"" + std::string(self) + "\" " + kAgainArgument;
  STARTUPINFOA startup{};
  PROCESS_INFORMATION process{};
  std::fflush(stdout);
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "trsm-statmon-demo: cannot start itself again (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }
  DWORD code = 1;
  if (WaitForSingleObject(process.hProcess, kAgainWaitMs) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "trsm-statmon-demo: the second start did not end within %lu ms\n",
                 static_cast<unsigned long>(kAgainWaitMs));
    TerminateProcess(process.hProcess, 1);
  } else {
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

bool Run(demo::PrintJobMachine& machine, demo::WindowSnapshots& snapshots) {
  {
    demo::MonitorRun run;
    if (!PlayJob(machine, snapshots)) return false;
    Step("The menu switches \"Printing\" and the start-up entry on; the window is closed");
    if (!SwitchSettingsOn()) {
      std::fprintf(stderr, "trsm-statmon-demo: the menu does not switch the settings on\n");
      return false;
    }
    ShowSettings();
    if (!CloseMonitor(run)) return false;
  }
  return StartAgain();
}

int RunDemo(int argc, char** argv) {
  if (argc != 2) throw trsm::cli::UsageError("wants one argument, the machine root's folder");
  // The second start runs on the machine its first start made.
  if (std::string(argv[1]) == kAgainArgument) return RunAgain();
  if (argv[1][0] == '-') throw trsm::cli::UsageError(std::string("unknown option ") + argv[1]);
  const std::string root = fs::absolute(argv[1]).string();
  if (!MakeRoot(root)) return 1;
  demo::PrintJobMachine machine;
  const std::string prepared = machine.Prepare({TRSM_STATMON, TRSM_PORTCOM, TRSM_STATCORE, TRSM_STATRES, TRSM_MONRES,
                                                TRSM_LANGMON, TRSM_USBPORTMON, TRSM_FWPORTMON});
  if (!prepared.empty()) {
    std::fprintf(stderr, "trsm-statmon-demo: %s\n", prepared.c_str());
    return 1;
  }
  const std::string queued = machine.AddSpoolJob({kJobId, "Quarterly report", kJobBytes, kPages});
  if (!queued.empty()) {
    std::fprintf(stderr, "trsm-statmon-demo: %s\n", queued.c_str());
    return 1;
  }
  std::printf("The status monitor on the machine root %s\n", root.c_str());
  trsm::langmon::LangmonSession langmon(demo::kPort);
  if (!langmon.valid()) {
    std::fprintf(stderr, "trsm-statmon-demo: the language monitor's channel of %s is taken\n", demo::kPort);
    return 1;
  }
  // The window's pictures at each step, in the machine root's folder.
  demo::WindowSnapshots snapshots(root + "/snapshots");
  const bool done = Run(machine, snapshots);
  machine.Stop();
  std::printf(done ? "The demo ran to its end.\n" : "The demo stopped early.\n");
  return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return RunDemo(argc, argv); });
}

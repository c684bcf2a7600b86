// The print job machine: installed files, the simulated printer, the
// spooler's printer and the monitor run in this process.
#include "print_job_machine.h"

#include <langmon_session.h>
#include <mailslot/monitor_side.h>
#include <platform/machine.h>
#include <platform/port.h>
#include <settings/startup_entry.h>
#include <settings/startup_printers.h>
#include <spool_setup.h>

#include <csignal>
#include <filesystem>
#include <utility>

#include "simulator.h"
#include "statmon_internal.h"

namespace trsm::statmon::demo {
namespace {

namespace fs = std::filesystem;

// Prefix of the printers' registry keys; the printer's name is appended to reach its own key.
constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers\\";
// Bidirectional status on, jobs go to the printer as they spool.
constexpr DWORD kPrinterAttributes = 0x800;
// How long the destructor waits for a still-running monitor after asking it to close.
constexpr auto kMonitorEndWait = std::chrono::seconds(10);
// The request sent to the port service in EndServiceSession.
constexpr int16_t kStopMonitoring = 515;
// How long EndServiceSession waits for the service window to go before signalling the process.
constexpr DWORD kServiceEndWaitMs = 5000;

// Creates the key if needed and writes a REG_SZ value whose size includes the terminating NUL;
// false when either step fails.
bool SetText(HKEY root, const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// Any earlier file at the target is replaced by a symlink to the built file. Only the link's error
// is reported, and success gives an empty string.
std::string Install(const std::string& built, const std::string& linux_name) {
  std::error_code error;
  const fs::path target = fs::path(trsm::platform::SystemDirectoryPath()) / linux_name;
  fs::remove(target, error);
  fs::create_symlink(built, target, error);
  return error ? "cannot install " + built + ": " + error.message() : std::string();
}

}  // namespace

PrintJobMachine::PrintJobMachine() = default;

PrintJobMachine::~PrintJobMachine() { Stop(); }

std::string PrintJobMachine::Prepare(const BuiltFiles& files) {
  // Each built file paired with its installed name; the first failure stops Prepare.
  const std::pair<const std::string*, const char*> installed[] = {
      {&files.statmon, "statmon"},          {&files.portcom, "portcom"},        {&files.statcore, "statcore.so"},
      {&files.statres, "statres.so"},       {&files.monres, "monres.so"},       {&files.langmon, "langmon.so"},
      {&files.usbportmon, "usbportmon.so"}, {&files.fwportmon, "fwportmon.so"},
  };
  for (const auto& [built, name] : installed) {
    if (std::string failed = Install(*built, name); !failed.empty()) return failed;
  }

  // The same socket path goes to the simulator and into the port's device mapping, which is what
  // joins the port to the simulated printer.
  const std::string socket = trsm::platform::MachineRoot() + "/usb1.sock";
  printersim::SimulatorOptions options;
  options.ports = {{kPort, socket, "PX-03", 4}};
  options.log_path = trsm::platform::MachineRoot() + "/printersim.log";
  simulator_ = std::make_unique<printersim::Simulator>(options);
  std::string error;
  // The simulator must be listening before the port is mapped to it.
  if (!simulator_->Start(error)) return "the printer simulator does not start: " + error;
  if (!SetText(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey, kPort, socket))
    return "cannot map the port to the simulator";

  if (trsm::tools::AddPrinter({kPrinter, kPort, kDriver, kPrinterAttributes}) != ERROR_SUCCESS)
    return "cannot add the printer";
  // Raw data: the bytes written are the job's progress.
  if (!SetText(HKEY_LOCAL_MACHINE, std::string(kPrintersKey) + kPrinter, "Datatype", "RAW"))
    return "cannot set the printer's data type";
  // StartupEntryPath later finds this folder again through GetStartupFolder.
  if (!SetText(HKEY_CURRENT_USER, kShellFoldersKey, "Startup", kStartupFolder)) return "cannot set the start-up folder";
  return {};
}

// The job is queued already in the printing state; a failure reports the spooler's error code.
std::string PrintJobMachine::AddSpoolJob(const SpoolJob& job) {
  trsm::tools::JobSetup setup;
  setup.printer = kPrinter;
  setup.id = job.id;
  setup.document = job.document;
  setup.size = job.size_bytes;
  setup.status = JOB_STATUS_PRINTING;
  setup.total_pages = job.pages;
  const LONG added = trsm::tools::AddJob(setup);
  return added == ERROR_SUCCESS ? std::string() : "cannot queue the job (error " + std::to_string(added) + ")";
}

std::string PrintJobMachine::Printer(const std::string& command) {
  // Without a simulator, before Prepare or after Stop, an error text in the simulator's style is
  // returned.
  return simulator_ ? simulator_->Command(command) : "error: the simulator is not running";
}

void PrintJobMachine::Stop() {
  // Repeated calls do nothing, so the destructor can always call Stop.
  if (simulator_) simulator_->Stop();
  simulator_.reset();
}

std::string PrintJobMachine::StartupEntryPath() {
  const auto folder = GetStartupFolder();
  // Empty when no start-up folder is known.
  return folder ? *folder + "/" + kStartupTitle + kDesktopEntrySuffix : std::string();
}

// The monitor starts on its own thread as soon as the object is built; its command line is port,
// driver and printer joined by semicolons.
MonitorRun::MonitorRun()
    : result_(std::async(std::launch::async, [] {
        return RunStatusMonitor(GetModuleHandleA(nullptr), "statmon.exe",
                                std::string(kPort) + ";" + kDriver + ";" + kPrinter);
      })) {}

MonitorRun::~MonitorRun() {
  // Only a monitor that is still running is closed: its display window gets WM_CLOSE, a job record
  // goes out, and the wait is bounded by kMonitorEndWait.
  if (result_.valid() && result_.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (HWND display = FindWindowA(kDisplayClass, nullptr)) PostMessageA(display, WM_CLOSE, 0, 0);
    SendJobRecord(0x0207);
    result_.wait_for(kMonitorEndWait);
  }
  // The service session is ended whether or not the monitor was still running.
  EndServiceSession();
}

int MonitorRun::WaitExit(DWORD timeout_ms) {
  // Also -1 once get has been called, since get leaves the future invalid.
  if (!result_.valid() || result_.wait_for(std::chrono::milliseconds(timeout_ms)) != std::future_status::ready)
    return -1;
  return result_.get();
}

HWND ServiceWindow() { return FindWindowA("Ulvar TR Status Monitor WW Class", "Ulvar TR Status COM WW 540"); }

// The port service ends by itself once no port is monitored: ask it to stop
// monitoring the printer's port, as a finished monitor does; a service that
// does not answer is ended by a signal so that no process outlives the run.
void EndServiceSession() {
  if (!ServiceWindow()) return;
  mailslot::SendToPortService(kStopMonitoring, kDriver, kPort, {});
  // The unsigned tick difference stays correct when the counter wraps.
  const DWORD start = GetTickCount();
  while (ServiceWindow() && GetTickCount() - start < kServiceEndWaitMs) Sleep(50);
  // A window that is still there after the wait gives the process id that is signalled.
  DWORD process_id = 0;
  if (HWND window = ServiceWindow()) GetWindowThreadProcessId(window, &process_id);
  if (process_id != 0) ::kill(static_cast<pid_t>(process_id), SIGTERM);
}

bool SendJobRecord(int16_t type, const std::string& text) {
  return langmon::LangmonSession::SendJobRecord(type, kDriver, kPort, text);
}

bool SendJobNumber(int16_t type, uint32_t value) {
  return langmon::LangmonSession::SendJobNumber(type, kDriver, kPort, value);
}

}  // namespace trsm::statmon::demo

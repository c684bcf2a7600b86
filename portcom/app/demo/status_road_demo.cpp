// trsm-status-road: the demo of a status reply's road. It makes a machine
// root with the printer "Printer PX-03" on TRUSBPRN01, served by the printer
// simulator; starts statmon as the language monitor does; statmon starts
// portcom, which polls the printer. A short scenario plays (idle, printing,
// paper out, paper loaded again) and every status text the monitor hands to
// its analysis library is printed as it arrives. The analysis library is the
// recording one, whose log shows each record it gets.
//
//   trsm-status-road <root>   (a new or empty folder, or this demo's own
//                             earlier root, which is made afresh)
#include "simulator.h"

#include <cli/command_line.h>
#include <langmon_session.h>
#include <mailslot/monitor_side.h>
#include <platform/machine.h>
#include <platform/port.h>
#include <platform/win32.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The port and driver also make up the prefix that AnalysisWatch matches in the analysis log, and
// the argument that starts statmon.
constexpr const char* kPort = "TRUSBPRN01";
constexpr const char* kDriver = "Ulvar PX-03 Printer";
constexpr const char* kPrinter = "Printer PX-03";

// `built` is the build's path to the file; `name` is what it is linked as under windows/system.
struct Installed {
  const char* built;
  const char* name;
};

// The programs and modules of the road, as built.
const Installed kInstalled[] = {
    {TRSM_STATMON, "statmon"},       {TRSM_PORTCOM, "portcom"},       {TRSM_STATRES, "statres.so"},
    {TRSM_MONRES, "monres.so"},      {TRSM_LANGMON, "langmon.so"},    {TRSM_USBPORTMON, "usbportmon.so"},
    {TRSM_FWPORTMON, "fwportmon.so"}, {TRSM_ANALYSIS, "statcore.so"},
};

// Creates the key under HKEY_LOCAL_MACHINE when missing and writes a REG_SZ whose size counts the
// terminating zero; false when either step fails.
bool SetText(const char* path, const char* name, const std::string& value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// The same as SetText for a REG_DWORD value.
bool SetNumber(const char* path, const char* name, DWORD value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const bool set =
      RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// Gives 0 when the key cannot be opened; the query's result is not checked, so a missing value
// also reads as 0.
DWORD ReadNumber(const std::string& path, const char* name) {
  HKEY key;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

// portcom counts as running while a window of this class and title exists.
bool ServiceRuns() { return FindWindowA("Ulvar TR Status Monitor WW Class", "Ulvar TR Status COM WW 540") != nullptr; }

// Prints the status records the analysis got since the last call.
class AnalysisWatch {
 public:
  explicit AnalysisWatch(std::string path) : path_(std::move(path)) {}

  // Rereads the whole log on each call and prints only lines from index seen_ on, so each record
  // is printed once across calls.
  void PrintNew() {
    std::ifstream log(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    const std::string status = std::string("StatusAnalysis 0x1000 [") + kDriver + "] [" + kPort + "] [";
    const std::string code = "StatusAnalysis 0x01";
    for (; seen_ < lines.size(); ++seen_) {
      const std::string& line = lines[seen_];
      if (line.rfind(status, 0) == 0) {
        // Drops the matched prefix and the line's last character, leaving the status text.
        std::printf("  monitor got the status %s\n", line.substr(status.size(), line.size() - status.size() - 1).c_str());
      } else if (line.rfind(code, 0) == 0) {
        // 15 is the length of "StatusAnalysis " with its space, so the record's remainder is
        // printed.
        std::printf("  monitor got the code record %s\n", line.substr(15).c_str());
      }
    }
    std::fflush(stdout);
  }

  // Prints what arrives for `ms` milliseconds.
  void Follow(DWORD ms) {
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right across a tick-count wrap.
    while (GetTickCount() - start < ms) {
      PrintNew();
      Sleep(100);
    }
    // Catches lines written during the last sleep.
    PrintNew();
  }

 private:
  std::string path_;
  size_t seen_ = 0;
};

constexpr trsm::cli::Program kProgram{"trsm-status-road",
                                      "usage: trsm-status-road ROOT\n"
                                      "Plays a status reply's road: the printer simulator, portcom and statmon on a\n"
                                      "machine made in ROOT. ROOT is a new or empty folder, or this demo's own\n"
                                      "earlier root (made afresh); any other folder or a file is refused.\n"
                                      "Exit status: 0 when the road ran to its end, 1 otherwise, 2 for a bad\n"
                                      "command line.\n"};

// Fills `options` with the simulated port and its socket and log, links the built files into the
// root, and writes the registry entries statmon and portcom read. A failed link throws; a failed
// folder or registry write gives false.
bool PrepareMachine(const std::string& root, trsm::printersim::SimulatorOptions& options) {
  trsm::cli::PrepareOwnOutputFolder(root, kProgram.name);
  std::error_code error;
  fs::create_directories(root + "/windows/system", error);
  fs::create_directories(root + "/windows/temp", error);
  if (error) return false;
  trsm::platform::SetMachineRoot(root);
  for (const Installed& file : kInstalled) {
    fs::create_symlink(file.built, root + "/windows/system/" + file.name, error);
    if (error) throw trsm::cli::Failure(std::string("cannot install ") + file.built + ": " + error.message());
  }
  const std::string socket = root + "/usb1.sock";
  options.ports = {{kPort, socket, "PX-03", 4}};
  options.log_path = root + "/printersim.log";
  const std::string printer_key = std::string("System\\CurrentControlSet\\Control\\Print\\Printers\\") + kPrinter;
  // The port-devices entry maps the port to the simulator's socket. The last value points the
  // recording analysis library at the log that AnalysisWatch reads.
  return SetText(trsm::platform::kPortDevicesKey, kPort, socket) &&
         SetText(printer_key.c_str(), "Port", kPort) && SetText(printer_key.c_str(), "Printer Driver", kDriver) &&
         SetNumber(printer_key.c_str(), "Attributes", 0x800) &&
         SetText("Software\\TRSM\\Tests\\RecordingStatcore", "Log", root + "/analysis.log");
}

int Run(int argc, char** argv) {
  // Usage errors are thrown for RunMain to report; setup failures below return 1.
  if (argc != 2) throw trsm::cli::UsageError("wants one argument, the machine root's folder");
  if (argv[1][0] == '-') throw trsm::cli::UsageError(std::string("unknown option ") + argv[1]);
  const std::string root = fs::absolute(argv[1]).string();
  trsm::printersim::SimulatorOptions options;
  if (!PrepareMachine(root, options)) {
    std::fprintf(stderr, "trsm-status-road: cannot set up the machine in %s\n", root.c_str());
    return 1;
  }
  trsm::printersim::Simulator printer(options);
  std::string error;
  if (!printer.Start(error)) {
    std::fprintf(stderr, "trsm-status-road: %s\n", error.c_str());
    return 1;
  }

  std::printf("status road: %s on %s, served by the printer simulator; statmon started as the language "
              "monitor does\n",
              kPrinter, kPort);
  // The session starts statmon as the language monitor does. Its argument is
  // "port;driver;printer".
  trsm::langmon::LangmonSession langmon(kPort);
  if (!langmon.StartMonitor(std::string(kPort) + ";" + kDriver + ";" + kPrinter)) {
    std::fprintf(stderr, "trsm-status-road: statmon did not start\n");
    return 1;
  }
  AnalysisWatch watch(root + "/analysis.log");
  struct Step {
    const char* title;
    const char* command;
    DWORD follow_ms;
  };
  // Each step sends its command to the simulator as "@TRUSBPRN01 <command>" when it has one, then
  // prints what the analysis gets for follow_ms.
  const Step steps[] = {
      {"idle", nullptr, 3000},
      {"printing a job of four pages", "print 4 1500", 3000},
      {"paper out", "paper-out", 3000},
      {"paper loaded again: the job goes on and ends", "paper-loaded", 7000},
  };
  for (const Step& step : steps) {
    std::printf("== %s\n", step.title);
    std::fflush(stdout);
    if (step.command) printer.Command(std::string("@") + kPort + " " + step.command);
    watch.Follow(step.follow_ms);
  }

  // The end: the monitor closes and stops the port's monitoring as its
  // closing rules do for a finished printer; the service then ends itself.
  trsm::langmon::LangmonSession::CloseMonitor();
  // Holds statmon's exit code, or nothing when it has not ended within 10 s.
  const auto monitor_exit = langmon.WaitMonitorExit(10000);
  // The record of type 515 names the driver and port. The loop below then waits up to 10 s for the
  // service window to go.
  trsm::mailslot::SendToPortService(515, kDriver, kPort, {});
  const DWORD start = GetTickCount();
  while (ServiceRuns() && GetTickCount() - start < 10000) Sleep(100);
  const std::string port_key =
      "SOFTWARE\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\PrinterStatus\\KVP0001";
  std::printf("== end: statmon ended %s, portcom %s, registry PortMonitoring %lu\n",
              monitor_exit ? std::to_string(*monitor_exit).c_str() : "(still running)",
              ServiceRuns() ? "still runs" : "ended", static_cast<unsigned long>(ReadNumber(port_key, "PortMonitoring")));
  printer.Stop();
  // Success needs statmon ended and portcom's window gone; the PortMonitoring value is only
  // printed.
  return monitor_exit && !ServiceRuns() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}

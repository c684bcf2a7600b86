// The machine of a print job end to end, shared by the print job tests and
// the demo: the printer simulator serves a PX-03 on TRUSBPRN01, the spooler
// knows the printer "Printer PX-03" on that port, and the system directory
// holds the real port service, analysis library, resource libraries and the
// language monitor's file. The status monitor itself runs in the caller's
// process (MonitorRun), so that its window can be read through automation.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>

namespace trsm::printersim {
class Simulator;
}

namespace trsm::statmon::demo {

inline constexpr const char* kPort = "TRUSBPRN01";
inline constexpr const char* kDriver = "Ulvar PX-03 Printer";
inline constexpr const char* kPrinter = "Printer PX-03";
// The start-up folder of the machine: the "Startup" shell-folder value.
inline constexpr const char* kStartupFolder = "C:\\Startup";

// Where the built programs and modules are.
struct BuiltFiles {
  std::string statmon;
  std::string portcom;
  std::string statcore;
  std::string statres;
  std::string monres;
  std::string langmon;
  std::string usbportmon;
  std::string fwportmon;
};

// A spooler job of the printer, as the language monitor's job names it.
struct SpoolJob {
  DWORD id = 0;
  std::string document;
  DWORD size_bytes = 0;
  DWORD pages = 0;
};

class PrintJobMachine {
 public:
  PrintJobMachine();
  ~PrintJobMachine();
  PrintJobMachine(const PrintJobMachine&) = delete;
  PrintJobMachine& operator=(const PrintJobMachine&) = delete;

  // Sets the current machine root up (its system directory must exist):
  // installs the files, starts the simulator, maps the port to it, adds the
  // printer and the start-up folder. Answers what failed, empty on success.
  std::string Prepare(const BuiltFiles& files);
  // Queues a job for the printer (being printed); what failed, or empty.
  std::string AddSpoolJob(const SpoolJob& job);
  // A command to the simulated printer ("@TRUSBPRN01 print 4 1500"); its
  // output, "error: ..." when refused.
  std::string Printer(const std::string& command);
  void Stop();

  // The desktop entry that the start-up switch writes, as a Linux path.
  static std::string StartupEntryPath();

 private:
  std::unique_ptr<printersim::Simulator> simulator_;
};

// The status monitor running in this process for the PX-03 on TRUSBPRN01;
// at the end it is closed when still running (a job the language monitor
// left open is ended first) and the port service's session is ended.
class MonitorRun {
 public:
  MonitorRun();
  ~MonitorRun();
  MonitorRun(const MonitorRun&) = delete;
  MonitorRun& operator=(const MonitorRun&) = delete;

  std::future<int>& result() { return result_; }
  // Waits up to `timeout_ms` for the monitor to end: its exit code, or -1.
  int WaitExit(DWORD timeout_ms);

 private:
  std::future<int> result_;
};

// The port service's window, when it runs.
HWND ServiceWindow();
// Ends the port service's process, when it runs.
void EndServiceSession();

// The language monitor's job records for the printer's port.
bool SendJobRecord(int16_t type, const std::string& text = "");
bool SendJobNumber(int16_t type, uint32_t value);

}  // namespace trsm::statmon::demo

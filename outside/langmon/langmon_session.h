// The language monitor stand-in's part of the conversation with the status
// monitor: it starts statmon as the language monitor does, owns the
// <port>\smtolm channel on which statmon answers, sends job records on
// lmtosm, and asks statmon's window to close.
#pragma once

#include <mailslot/slot_transport.h>

#include <platform/win32.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trsm::langmon {

struct Arrival {
  int16_t type = 0;
  std::vector<uint8_t> data;  // empty for the plain form
};

class LangmonSession {
 public:
  // Owns <port>\smtolm; valid() is false when another reader has it.
  explicit LangmonSession(const std::string& port);
  ~LangmonSession();
  LangmonSession(const LangmonSession&) = delete;
  LangmonSession& operator=(const LangmonSession&) = delete;

  bool valid() const { return slot_.valid(); }
  const std::string& port() const { return port_; }

  // Starts "<system directory>\statmon.exe <tail>".
  bool StartMonitor(const std::string& tail);
  // Waits for the started statmon to end: its exit code, or none on time-out.
  std::optional<DWORD> WaitMonitorExit(DWORD timeout_ms);
  DWORD monitor_process_id() const { return monitor_started_ ? monitor_.dwProcessId : 0; }
  // Ends a statmon that still runs (for tests that stop half-way); the
  // language monitor itself never does this.
  void TerminateMonitor();

  // The next short message on smtolm within `timeout_ms`, or none.
  std::optional<Arrival> NextArrival(DWORD timeout_ms);

  // A message record on lmtosm: string 1 the driver, string 2 the port,
  // item 3 the text (with its NUL) when there is one.
  static bool SendJobRecord(int16_t type, const std::string& driver, const std::string& port, const std::string& text);
  // A record whose item 3 is a 32-bit number, little-endian (the job id of
  // 0x0301, the byte count of 0x0304, a port error of 0x0305).
  static bool SendJobNumber(int16_t type, const std::string& driver, const std::string& port, uint32_t value);
  // Posts the close command to statmon's display window.
  static bool CloseMonitor();

 private:
  std::string port_;
  mailslot::ScopedHandle slot_;
  PROCESS_INFORMATION monitor_{};
  bool monitor_started_ = false;
};

// A readable line for an arrival: "smtolm <type>" and, for the data form,
// " data <hex bytes>".
std::string DescribeArrival(const Arrival& arrival);

}  // namespace trsm::langmon

// A test machine with the status monitor installed as the language monitor
// starts it, and the port service's part played by the test itself.
#pragma once

#include <langmon_session.h>
#include <mailslot/message_record.h>
#include <mailslot/request_block.h>
#include <mailslot/slot_transport.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <optional>
#include <string>
#include <vector>

namespace trsm::statmon::testing {

inline constexpr const char* kDriver = "Ulvar PX-03 Printer";
inline constexpr const char* kCaption = "Ulvar KV Status Monitor Version 5.40ME01";
inline constexpr const char* kDisplayClass = "Status Monitor WW Display Class";

enum class Analysis { kRecording, kRecordingWithoutSetMenuItem, kReal };

struct MachineOptions {
  bool monres = true;
  Analysis analysis = Analysis::kRecording;
  // The recording port service as portcom.exe, with its start answer; 0: none installed.
  int16_t portcom_answer = 0;
};

class MonitorMachine {
 public:
  explicit MonitorMachine(MachineOptions options = {});
  const trsm::testing::ScopedMachine& machine() const { return machine_; }
  // The calls the analysis library got, one line each.
  std::vector<std::string> AnalysisLog() const;
  bool AnalysisLogHas(const std::string& line) const;
  // Waits for a line of the log.
  bool WaitForAnalysisLine(const std::string& line) const;
  // The records the recording port service got.
  std::vector<std::string> PortServiceLog() const;

 private:
  trsm::testing::ScopedMachine machine_;
  std::string log_path_;
  std::string portcom_log_path_;
};

// The port service as the monitor sees it: its window and its smtoCOM slot.
class PortServicePlayer {
 public:
  PortServicePlayer();
  ~PortServicePlayer();
  bool valid() const { return window_ && slot_.valid(); }

  struct Request {
    mailslot::DecodedRecord record;
    std::optional<mailslot::MonitoringRequest> block;
  };
  // The next record on smtoCOM within `timeout_ms`; its views stay valid
  // until the next call.
  std::optional<Request> NextRequest(DWORD timeout_ms = 10000);
  // A record to COMtosm as the service writes it (item 3 a text or nothing).
  static bool Send(int16_t type, const std::string& driver, const std::string& port, const std::string& text);

 private:
  HWND window_ = nullptr;
  mailslot::ScopedHandle slot_;
  std::vector<uint8_t> last_;
};

bool ComToSmIsFree();

}  // namespace trsm::statmon::testing

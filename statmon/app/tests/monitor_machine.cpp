// The status monitor's test machine and the port service player.
#include "monitor_machine.h"

#include <mailslot/channel_names.h>
#include <mailslot/port_service_start.h>
#include <mailslot/service_side.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace trsm::statmon::testing {

using trsm::testing::WaitUntil;

namespace {

// Opens or creates the key under HKEY_LOCAL_MACHINE and writes a REG_SZ value. If the key cannot
// be opened, the value is skipped without any error to the caller. The size counts the terminating
// NUL, so "12" is written as 3 bytes.
void SetTestSetting(const char* key_name, const char* name, const std::string& value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

// A missing or unreadable file gives an empty vector, not an error, so a query made before the
// first write simply finds no lines.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream log(path);
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Every variant of the analysis module is installed under the one name statcore.so, so the monitor
// loads whichever variant the options picked.
MonitorMachine::MonitorMachine(MachineOptions options) {
  machine_.Install(TRSM_BUILT_PROGRAM("statmon"), "statmon");
  machine_.Install(TRSM_BUILT_MODULE("statres"), "statres.so");
  machine_.Install(TRSM_BUILT_MODULE("langmon"), "langmon.so");
  if (options.monres) machine_.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
  const char* analysis = "statcore";
  if (options.analysis == Analysis::kRecording) analysis = "statmon_recording_statcore";
  if (options.analysis == Analysis::kRecordingWithoutSetMenuItem) analysis = "statmon_recording_statcore_partial";
  machine_.Install(TRSM_BUILT_MODULE(analysis), "statcore.so");

  // The log path is written to the registry here in the constructor, before the monitor runs.
  log_path_ = machine_.root() + "/analysis.log";
  SetTestSetting("Software\\TRSM\\Tests\\RecordingStatcore", "Log", log_path_);
  // Only a nonzero answer installs the recording port service. With 0, portcom_log_path_ stays
  // empty and PortServiceLog returns no lines.
  if (options.portcom_answer) {
    machine_.Install(TRSM_BUILT_PROGRAM("statmon_recording_portcom"), "portcom");
    portcom_log_path_ = machine_.root() + "/portcom.log";
    SetTestSetting("Software\\TRSM\\Tests\\RecordingPortcom", "Log", portcom_log_path_);
    // The answer is stored as decimal text, so 3 becomes "3".
    SetTestSetting("Software\\TRSM\\Tests\\RecordingPortcom", "Answer", std::to_string(options.portcom_answer));
  }
}

std::vector<std::string> MonitorMachine::AnalysisLog() const { return Lines(log_path_); }

std::vector<std::string> MonitorMachine::PortServiceLog() const { return Lines(portcom_log_path_); }

// Each call re-reads the whole log and compares whole lines exactly, so a part of a line never
// matches.
bool MonitorMachine::AnalysisLogHas(const std::string& line) const {
  auto lines = AnalysisLog();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns WaitUntil's result, which is false when the line never appeared.
bool MonitorMachine::WaitForAnalysisLine(const std::string& line) const {
  return WaitUntil([&] { return AnalysisLogHas(line); });
}

// The window exists only so that a window with the service's class and title can be found. It
// handles messages with DefWindowProcA alone. Failures are not checked here; valid() reports them.
PortServicePlayer::PortServicePlayer() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = mailslot::kPortServiceClass;
  RegisterClassA(&window_class);
  window_ = CreateWindowExA(0, mailslot::kPortServiceClass, mailslot::kPortServiceTitle, 0, 0, 0, 0, 0, nullptr,
                            nullptr, nullptr, nullptr);
  slot_ = mailslot::CreateSlot(mailslot::ChannelName(mailslot::Channel::kSmToCom));
}

// The class is unregistered after the window is destroyed, because unregistering fails while a
// window of the class still exists.
PortServicePlayer::~PortServicePlayer() {
  if (window_) DestroyWindow(window_);
  UnregisterClassA(mailslot::kPortServiceClass, nullptr);
}

// Polls every 20 ms. GetTickCount values are unsigned DWORDs, so the elapsed-time subtraction
// stays correct across a wrap of the counter.
std::optional<PortServicePlayer::Request> PortServicePlayer::NextRequest(DWORD timeout_ms) {
  std::array<uint8_t, mailslot::kMaxMessageBytes> buffer{};
  const DWORD start = GetTickCount();
  while (!mailslot::ReadNextMessage(slot_.get(), buffer, buffer.size())) {
    if (GetTickCount() - start >= timeout_ms) return std::nullopt;
    Sleep(20);
  }
  // The decoded record's views point into last_, which is why they stay valid only until the next
  // call replaces it.
  last_.assign(buffer.begin(), buffer.end());
  auto record = mailslot::DecodeRecord(last_);
  // A message that does not decode is still consumed, and it is reported as nullopt, just like a
  // timeout.
  if (!record) return std::nullopt;
  Request request{*record, std::nullopt};
  // The request block is decoded only when the record has an item; otherwise block stays nullopt.
  if (!record->item.empty()) request.block = mailslot::DecodeRequestBlock(record->item);
  return request;
}

bool PortServicePlayer::Send(int16_t type, const std::string& driver, const std::string& port,
                             const std::string& text) {
  // Empty text sends the record without a text item.
  if (text.empty()) return mailslot::SendToClient(type, driver, port, false);
  return mailslot::SendTextToClient(type, text, driver, port, false);
}

bool ComToSmIsFree() {
  // True when a slot with the COMtosm name can be created at the time of the call. The handle is a
  // temporary and is not kept.
  return mailslot::CreateSlot(mailslot::ChannelName(mailslot::Channel::kComToSm)).valid();
}

}  // namespace trsm::statmon::testing

// The language monitor stand-in's channels and its statmon process.
#include "langmon_session.h"

#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/short_message.h>

#include <array>
#include <cstdio>

namespace trsm::langmon {
namespace {

// Window class that CloseMonitor searches for.
constexpr const char* kDisplayClass = "Status Monitor WW Display Class";
constexpr DWORD kArrivalPollMs = 20;

}  // namespace

LangmonSession::LangmonSession(const std::string& port)
    : port_(port), slot_(mailslot::CreateSlot(mailslot::MonitorToLangmonName(port))) {}

LangmonSession::~LangmonSession() {
  // Only the handles are released; a statmon that is still running is left running.
  if (!monitor_started_) return;
  CloseHandle(monitor_.hThread);
  CloseHandle(monitor_.hProcess);
}

bool LangmonSession::StartMonitor(const std::string& tail) {
  // Handles of an earlier start are closed before a new start, so that statmon is no longer
  // tracked or waited on.
  if (monitor_started_) {
    CloseHandle(monitor_.hThread);
    CloseHandle(monitor_.hProcess);
    monitor_started_ = false;
  }
  char system_dir[MAX_PATH] = {};
  GetSystemDirectoryA(system_dir, sizeof system_dir);
  // The tail follows one space, so an empty tail leaves a trailing space.
  std::string command = std::string(system_dir) + "\\statmon.exe " + tail;
  STARTUPINFOA startup{};
  monitor_started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                                    nullptr, &startup, &monitor_) != FALSE;
  return monitor_started_;
}

std::optional<DWORD> LangmonSession::WaitMonitorExit(DWORD timeout_ms) {
  // Returns none both when no statmon was started and when it has not ended within timeout_ms.
  if (!monitor_started_ || WaitForSingleObject(monitor_.hProcess, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(monitor_.hProcess, &code);
  return code;
}

void LangmonSession::TerminateMonitor() {
  // A statmon that has already ended is left alone.
  if (!monitor_started_ || WaitForSingleObject(monitor_.hProcess, 0) == WAIT_OBJECT_0) return;
  TerminateProcess(monitor_.hProcess, 9);
  // After the kill with exit code 9, this waits up to 5 s for the process to be gone.
  WaitForSingleObject(monitor_.hProcess, 5000);
}

std::optional<Arrival> LangmonSession::NextArrival(DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  std::array<uint8_t, mailslot::kMaxMessageBytes> buffer{};
  for (;;) {
    // A message already waiting is taken before the clock is checked, so a time-out of 0 still
    // returns it.
    if (mailslot::ReadNextMessage(slot_.get(), buffer, buffer.size())) {
      auto message = mailslot::DecodeShortMessage(buffer);
      // A message that does not decode still counts as an arrival, with type -1 and no data.
      if (!message) return Arrival{-1, {}};
      return Arrival{message->type, std::vector<uint8_t>(message->data.begin(), message->data.end())};
    }
    if (GetTickCount() - start >= timeout_ms) return std::nullopt;
    Sleep(kArrivalPollMs);
  }
}

namespace {

bool SendRecord(int16_t type, const std::string& driver, const std::string& port, std::span<const uint8_t> item) {
  std::array<uint8_t, mailslot::kMaxMessageBytes> record{};
  // The record is encoded into a buffer of the largest message size, and only its encoded length
  // is written to lmtosm. An encoding failure returns false without writing.
  auto bytes = mailslot::EncodeRecord(mailslot::LengthRule::kStatusMonitor, {type, driver, port, item}, record);
  if (!bytes) return false;
  return mailslot::WriteToSlot(mailslot::ChannelName(mailslot::Channel::kLmToSm),
                               std::span<const uint8_t>(record).first(*bytes));
}

}  // namespace

bool LangmonSession::SendJobRecord(int16_t type, const std::string& driver, const std::string& port,
                                   const std::string& text) {
  std::vector<uint8_t> item(text.begin(), text.end());
  // The NUL is added only for non-empty text, so an empty text sends an empty item.
  if (!text.empty()) item.push_back(0);
  return SendRecord(type, driver, port, item);
}

bool LangmonSession::SendJobNumber(int16_t type, const std::string& driver, const std::string& port,
                                   uint32_t value) {
  // Low byte first: 0x12345678 goes out as 78 56 34 12.
  const uint8_t item[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return SendRecord(type, driver, port, item);
}

bool LangmonSession::CloseMonitor() {
  HWND display = FindWindowA(kDisplayClass, nullptr);
  // Returns false when no window of that class exists or the post fails.
  return display && PostMessageA(display, WM_CLOSE, 0, 0);
}

std::string DescribeArrival(const Arrival& arrival) {
  std::string line = "smtolm " + std::to_string(arrival.type);
  if (arrival.data.empty()) return line;
  line += " data";
  for (uint8_t byte : arrival.data) {
    // Four bytes hold a space, two hex digits and the NUL. For example, type 1 with data 0A FF
    // gives "smtolm 1 data 0A FF".
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", byte);
    line += hex;
  }
  return line;
}

}  // namespace trsm::langmon

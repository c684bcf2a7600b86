// The LST client stand-in's conversation with the port service.
#include "list_client.h"

#include <catalogue/model_catalogue.h>
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/request_block.h>
#include <platform/win32.h>

#include <thread>
#include <vector>

namespace trsm::lstclient {
namespace {

using trsm::mailslot::Channel;

constexpr int16_t kReady = 769;
constexpr int16_t kAttach = 257;
constexpr int16_t kQuery = 258;
constexpr int16_t kDetach = 259;
constexpr int16_t kDeviceId = 260;
constexpr int16_t kRawWrite = 261;
// Interval sent in each status query's request block.
constexpr uint32_t kQueryIntervalMs = 2000;
// Pause between reads while waiting for an answer.
constexpr std::chrono::milliseconds kPollStep{50};

// The item defaults to empty. Returns false when the record cannot be encoded or the write to the
// kLstToCom channel fails.
bool SendRecord(int16_t type, std::string_view driver, std::string_view port, std::span<const uint8_t> item = {}) {
  uint8_t message[trsm::mailslot::kMaxMessageBytes];
  const auto length = trsm::mailslot::EncodeRecord(trsm::mailslot::LengthRule::kStatusMonitor,
                                                   {type, driver, port, item}, message);
  return length && trsm::mailslot::WriteToSlot(trsm::mailslot::ChannelName(Channel::kLstToCom),
                                               std::span(message, *length));
}

std::optional<std::string> ReadText(HKEY key, const char* name) {
  char value[260] = {};
  // One byte less than the buffer is offered, so the zeroed last byte still ends the string even
  // when the stored value has no NUL.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  // Values of any type other than REG_SZ count as missing.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  return std::string(value);
}

// Whether the port service already runs is judged only by finding its window by class and title.
bool ServiceRuns() { return FindWindowA("Ulvar TR Status Monitor WW Class", "Ulvar TR Status COM WW 540") != nullptr; }

}  // namespace

bool ResolveTarget(PrinterTarget& target, std::string& error) {
  // The registry is read only when the port or driver is missing, and values already given are
  // kept.
  if (target.port.empty() || target.driver.empty()) {
    const std::string path = "System\\CurrentControlSet\\Control\\Print\\Printers\\" + target.printer;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      error = "no printer named \"" + target.printer + "\" (give --port and --driver)";
      return false;
    }
    // A missing value becomes empty, which the next check turns into an error.
    if (target.port.empty()) target.port = ReadText(key, "Port").value_or("");
    if (target.driver.empty()) target.driver = ReadText(key, "Printer Driver").value_or("");
    RegCloseKey(key);
  }
  if (target.port.empty() || target.driver.empty()) {
    error = "the printer entry names no port or no driver";
    return false;
  }
  const trsm::catalogue::ModelRow* row = trsm::catalogue::FindModel(target.driver);
  // A catalogue row without a request is treated as no match.
  if (!row || !row->request) {
    error = "no model of the catalogue uses the driver \"" + target.driver + "\"";
    return false;
  }
  // Model, flags and request bytes all come from the catalogue row found for the driver.
  target.model = row->short_name;
  target.flags = row->flags;
  target.request = row->request->bytes();
  return true;
}

bool ListClient::Open() {
  // Open must run before EnsureService and the queries, which read their answers from this slot.
  slot_ = trsm::mailslot::CreateSlot(trsm::mailslot::ChannelName(Channel::kComToLst));
  return slot_.valid();
}

bool ListClient::EnsureService() {
  // When the service already runs, nothing is started and no ready answer is awaited.
  if (ServiceRuns()) return true;
  char system_dir[520];
  const UINT length = GetSystemDirectoryA(system_dir, sizeof system_dir);
  // A length of 0 means the call failed; a length at least the buffer size means the path did not
  // fit.
  if (length == 0 || length >= sizeof system_dir) return false;
  std::string command = std::string(system_dir) + "\\portcom.exe LST";
  STARTUPINFOA startup{};
  // CreateProcessA needs cb set to the structure size.
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &info))
    return false;
  // The handles are not needed, because the service is heard from only on the channel.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // Success needs the first decodable answer within answer_wait_ to be the ready record; any other
  // type fails.
  const auto answer = NextAnswer();
  return answer && answer->type == kReady;
}

// Attach and Detach carry empty driver and port strings and wait for no answer.
bool ListClient::Attach() { return SendRecord(kAttach, "", ""); }

std::optional<ListAnswer> ListClient::QueryStatus(const PrinterTarget& target) {
  // Stale answers are dropped first, so the answer read afterwards belongs to this query.
  DropWaitingAnswers();
  const trsm::mailslot::MonitoringRequest request{kQueryIntervalMs, target.flags, target.printer, target.model,
                                                  target.request};
  uint8_t block[trsm::mailslot::kMaxMessageBytes];
  const auto length = trsm::mailslot::EncodeRequestBlock(request, block);
  // Returns none when the request block cannot be encoded or the record cannot be sent.
  if (!length || !SendRecord(kQuery, target.driver, target.port, std::span(block, *length))) return std::nullopt;
  return NextAnswer();
}

std::optional<ListAnswer> ListClient::QueryDeviceId(const PrinterTarget& target) {
  DropWaitingAnswers();
  if (!SendRecord(kDeviceId, target.driver, target.port)) return std::nullopt;
  return NextAnswer();
}

bool ListClient::WriteRaw(const PrinterTarget& target, std::span<const uint8_t> bytes) {
  // The bytes go out as the record's item, and no answer is awaited.
  return SendRecord(kRawWrite, target.driver, target.port, bytes);
}

bool ListClient::Detach() { return SendRecord(kDetach, "", ""); }

std::optional<ListAnswer> ListClient::NextAnswer() {
  // The do-while reads at least once, even when answer_wait_ is zero.
  const auto deadline = std::chrono::steady_clock::now() + answer_wait_;
  uint8_t buffer[trsm::mailslot::kMaxMessageBytes + 1];
  do {
    // Only a result of 1 counts as a message read. Records that do not decode are skipped, and the
    // wait goes on.
    if (trsm::mailslot::ReadNextMessage(slot_.get(), buffer, trsm::mailslot::kMaxMessageBytes) == 1) {
      const auto record = trsm::mailslot::DecodeRecord(std::span(buffer, trsm::mailslot::kMaxMessageBytes));
      if (record) return ListAnswer{record->type, std::string(record->ItemText())};
    }
    // The 50 ms pause follows every empty or undecodable read, so the deadline is checked at that
    // step.
    std::this_thread::sleep_for(kPollStep);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// Answers left from earlier questions (a late one, a second ready) would be
// taken for the next one.
void ListClient::DropWaitingAnswers() {
  // Reads until ReadNextMessage stops returning 1, and throws away what was read.
  uint8_t buffer[trsm::mailslot::kMaxMessageBytes + 1];
  while (trsm::mailslot::ReadNextMessage(slot_.get(), buffer, trsm::mailslot::kMaxMessageBytes) == 1) {
  }
}

std::string DescribeCode(int16_t type) {
  switch (type) {
    case 1: return "status";
    case 2: return "device ID";
    case 257: return "257 (the port cannot be monitored)";
    case 258: return "258 (the port cannot be opened)";
    case 259: return "259 (no device ID: the printer is off or missing)";
    case 260: return "260 (another model answers on this port)";
    case 261: return "261 (the printer is in a mode that cannot be monitored)";
    case 262: return "262 (no reply)";
    case 263: return "263 (the port is not bidirectional)";
    case 264: return "264 (a parallel port over USB)";
    case 265: return "265 (busy)";
    // Codes without a description print as the plain number, so 300 gives "300".
    default: return std::to_string(type);
  }
}

}  // namespace trsm::lstclient

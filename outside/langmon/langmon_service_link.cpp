// The stand-in's conversation with the port service, and the job's bytes.
#include "langmon_service_link.h"
#include "script_arguments.h"

#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/short_message.h>
#include <platform/port.h>
#include <platform/win32.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

namespace trsm::langmon {
namespace {

// Pause between reads of COMtolm when nothing is waiting.
constexpr DWORD kArrivalPollMs = 20;
// The port service's start answers: ready, or another instance already
// serves (and reads lmtoCOM for this port all the same).
constexpr long kServiceReady = 769;
constexpr long kServiceAlreadyRuns = 770;
// A write that takes nothing for this long means the printer has stopped taking data.
constexpr DWORD kJobWriteTimeoutMs = 10000;

}  // namespace

// Returns none for verbs it does not handle, so the caller can try its own.
std::optional<bool> ServiceLink::Run(const std::vector<std::string>& fields, std::ostream& out,
                                     std::ostream& errors) {
  const std::string& verb = fields[0];
  if (verb == "service") return StartService(fields, out, errors);
  if (verb == "com") return Send(fields, errors);
  if (verb == "com-expect") {
    long wanted = 0;
    if (fields.size() < 2 || !Number(fields[1], wanted)) return (errors << "com-expect needs a type\n"), false;
    // The channel is owned before waiting, so com-expect works even when no service command ran
    // earlier.
    return Own(errors) && Expect(wanted, WaitArgument(fields, 2), out, errors);
  }
  if (verb == "print") return Print(fields, out, errors);
  return std::nullopt;
}

bool ServiceLink::Own(std::ostream& errors) {
  // The channel is created once and then reused; a failed attempt is tried again on the next call.
  if (slot_.valid()) return true;
  slot_ = mailslot::CreateSlot(mailslot::ServiceToLangmonName(port_));
  if (!slot_.valid()) errors << "cannot own the COMtolm channel of " << port_ << "\n";
  return slot_.valid();
}

bool ServiceLink::StartService(const std::vector<std::string>& fields, std::ostream& out, std::ostream& errors) {
  if (fields.size() < 2 || fields[1].empty()) return (errors << "service needs the port name\n"), false;
  // COMtolm is owned before portcom starts, so the channel already exists when portcom answers on
  // it.
  if (!Own(errors)) return false;
  char system_dir[MAX_PATH] = {};
  GetSystemDirectoryA(system_dir, sizeof system_dir);
  std::string command = std::string(system_dir) + "\\portcom LM;" + fields[1];
  STARTUPINFOA startup{};
  PROCESS_INFORMATION process{};
  // CreateProcessA may write into its command line, so it gets the string's writable buffer.
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process))
    return (errors << "cannot start portcom\n"), false;
  // Neither handle is used later: portcom is never waited on, only heard from on COMtolm.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const DWORD start = GetTickCount();
  std::array<uint8_t, mailslot::kMaxMessageBytes> buffer{};
  // Records of other types are printed and passed over until one of the two start answers arrives
  // or kDefaultWaitMs (10 s) is spent.
  while (GetTickCount() - start < kDefaultWaitMs) {
    if (mailslot::ReadNextMessage(slot_.get(), buffer, buffer.size())) {
      auto record = mailslot::DecodeRecord(buffer);
      // A record that does not decode is printed as -1.
      const long type = record ? record->type : -1;
      out << "COMtolm " << type << std::endl;
      if (type == kServiceReady || type == kServiceAlreadyRuns) return true;
    }
    Sleep(kArrivalPollMs);
  }
  errors << "portcom did not answer\n";
  return false;
}

bool ServiceLink::Expect(long wanted, DWORD timeout_ms, std::ostream& out, std::ostream& errors) {
  const DWORD start = GetTickCount();
  std::array<uint8_t, mailslot::kMaxMessageBytes> buffer{};
  for (;;) {
    // All waiting messages are read before the clock is checked, and continue skips the sleep. A
    // backlog therefore drains at once, and a time-out of 0 still sees what is already there.
    if (mailslot::ReadNextMessage(slot_.get(), buffer, buffer.size())) {
      auto message = mailslot::DecodeShortMessage(buffer);
      // Messages that do not decode as short messages are printed as -1. Every message is printed,
      // whether it matches or not.
      const long type = message ? message->type : -1;
      out << "COMtolm " << type << std::endl;
      if (type == wanted) return true;
      continue;
    }
    if (GetTickCount() - start >= timeout_ms) return (errors << "no " << wanted << " on COMtolm\n"), false;
    Sleep(kArrivalPollMs);
  }
}

bool ServiceLink::Send(const std::vector<std::string>& fields, std::ostream& errors) {
  long type = 0;
  if (fields.size() < 4 || !Number(fields[1], type)) return (errors << "com needs a type, driver and port\n"), false;
  std::vector<uint8_t> item;
  // With a text, the item is its bytes plus a NUL; without one, the item is empty.
  if (fields.size() > 4) {
    item.assign(fields[4].begin(), fields[4].end());
    item.push_back(0);
  }
  std::array<uint8_t, mailslot::kMaxMessageBytes> record{};
  auto bytes = mailslot::EncodeRecord(mailslot::LengthRule::kStatusMonitor,
                                      {static_cast<int16_t>(type), fields[2], fields[3], item}, record);
  // When EncodeRecord gives no length, this is reported as a record that is too long.
  if (!bytes) return (errors << "the record is too long\n"), false;
  // Only the encoded bytes are written, not the whole buffer.
  if (mailslot::WriteToSlot(mailslot::ChannelName(mailslot::Channel::kLmToCom),
                            std::span<const uint8_t>(record).first(*bytes)))
    return true;
  errors << "portcom's lmtoCOM is not there\n";
  return false;
}

bool ServiceLink::Print(const std::vector<std::string>& fields, std::ostream& out, std::ostream& errors) {
  if (fields.size() < 3) return (errors << "print needs a port and a file\n"), false;
  // The whole file is read into memory before the port is opened, so a file that cannot be read
  // never touches the port.
  std::ifstream file(fields[2], std::ios::binary);
  if (!file) return (errors << "cannot read " << fields[2] << "\n"), false;
  std::stringstream content;
  content << file.rdbuf();
  const std::string job = content.str();
  HANDLE port = trsm::platform::OpenPortDevice(fields[1].c_str());
  if (port == INVALID_HANDLE_VALUE) return (errors << "cannot open " << fields[1] << "\n"), false;
  // Only the write total constant is set, so each WriteFile call may block up to
  // kJobWriteTimeoutMs in all. The read timeouts stay zero.
  COMMTIMEOUTS timeouts{0, 0, 0, 0, kJobWriteTimeoutMs};
  SetCommTimeouts(port, &timeouts);
  size_t sent = 0;
  // WriteFile may take only part of the rest. The loop resumes from sent, and a failed call or a
  // call that took nothing ends it.
  while (sent < job.size()) {
    DWORD count = 0;
    if (!WriteFile(port, job.data() + sent, static_cast<DWORD>(job.size() - sent), &count, nullptr) || count == 0)
      break;
    sent += count;
  }
  CloseHandle(port);
  // The count is printed on failure too, so a partial job shows how far it got. An empty file
  // counts as fully printed.
  out << "printed " << sent << " of " << job.size() << " bytes on " << fields[1] << std::endl;
  if (sent < job.size()) errors << "the printer stopped taking the job\n";
  return sent == job.size();
}

}  // namespace trsm::langmon

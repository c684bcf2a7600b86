// The second process of the mailslot channel tests, playing the port
// service. Command line: "service-echo". It makes the service's slots, says
// it is ready (HKLM\MailslotPeer "Ready"), waits for one record on smtoCOM,
// and answers on COMtosm with a status text that spells out what it decoded:
//   PRN:<printer>;MDL:<short name>;INT:<interval>;FLG:<flags, hex>;CMD:<command, hex>;
// then sends 769 on <port>\COMtolm. The exit code tells what failed (0: none).
#include <mailslot/message_record.h>
#include <mailslot/request_block.h>
#include <mailslot/service_side.h>

#include <platform/win32.h>
#include <platform/winmain.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using namespace trsm::mailslot;

enum ExitCode { kDone = 0, kNoSlots = 2, kNothingArrived = 3, kBadRecord = 4, kBadBlock = 5, kNotSent = 6 };

void SignalReady() {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "MailslotPeer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
    return;
  RegSetValueExA(key, "Ready", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  RegCloseKey(key);
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string text;
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    text += digits;
  }
  return text;
}

int ServiceEcho() {
  ServiceSlots slots;
  if (!slots.Create()) return kNoSlots;
  SignalReady();

  std::array<uint8_t, kServiceReadBytes> buffer;
  bool arrived = false;
  for (int i = 0; i < 500 && !arrived; ++i) {
    arrived = ReadServiceSlot(slots, buffer, kFromMonitorSlot) == 1;
    if (!arrived) Sleep(20);
  }
  if (!arrived) return kNothingArrived;

  auto record = DecodeRecord(std::span<const uint8_t>(buffer).first(kMaxMessageBytes));
  if (!record) return kBadRecord;
  auto request = DecodeRequestBlock(record->item);
  if (!request) return kBadBlock;

  char flags[16];
  std::snprintf(flags, sizeof flags, "%08X", request->flags);
  std::string text = "PRN:" + std::string(request->printer_name) + ";MDL:" + std::string(request->short_name) +
                     ";INT:" + std::to_string(request->poll_interval_ms) + ";FLG:" + flags +
                     ";CMD:" + Hex(request->command) + ";";
  if (!SendTextToClient(1, text, record->driver, record->port, false)) return kNotSent;
  if (!SendToLangmonFromService(769, record->port)) return kNotSent;
  return kDone;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  if (std::string(command_line) == "service-echo") return ServiceEcho();
  return 99;
}

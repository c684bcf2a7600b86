// A stand-in port service for the status monitor's process tests, started
// by statmon itself ("portcom.exe SM;"). It makes its window and smtoCOM,
// gives the start answer named by
//   HKLM "Software\TRSM\Tests\RecordingPortcom"  "Answer"  (769 unless set)
// on COMtosm, and writes every record it gets on smtoCOM to the file named
// by "Log" there, as "<type> [<driver>] [<port>] [<printer>]". It ends
// after 20 s or when its window is closed.
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/port_service_start.h>
#include <mailslot/request_block.h>
#include <mailslot/service_side.h>
#include <mailslot/slot_transport.h>

#include <platform/win32.h>
#include <platform/winmain.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using namespace trsm::mailslot;

constexpr DWORD kLifetimeMs = 20000;

std::string Setting(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Tests\\RecordingPortcom", 0, KEY_READ, &key)) return {};
  char value[MAX_PATH] = {};
  DWORD size = sizeof value;
  DWORD type = 0;
  LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

void Log(const std::string& line) {
  const std::string path = Setting("Log");
  if (path.empty()) return;
  if (FILE* file = std::fopen(path.c_str(), "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

void LogRequest(std::span<const uint8_t> message) {
  auto record = DecodeRecord(message);
  if (!record) return Log("undecodable");
  std::string printer;
  if (auto block = DecodeRequestBlock(record->item)) printer = std::string(block->printer_name);
  Log(std::to_string(record->type) + " [" + std::string(record->driver) + "] [" + std::string(record->port) + "] [" +
      printer + "]");
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  ScopedHandle slot = CreateSlot(ChannelName(Channel::kSmToCom));
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = instance;
  window_class.lpszClassName = kPortServiceClass;
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(0, kPortServiceClass, kPortServiceTitle, 0, 0, 0, 0, 0, nullptr, nullptr, instance,
                                nullptr);
  if (!slot.valid() || !window) return 1;
  const std::string answer = Setting("Answer");
  SendToClient(static_cast<int16_t>(answer.empty() ? kServiceReady : std::stoi(answer)), "", "", false);

  const DWORD start = GetTickCount();
  std::array<uint8_t, kMaxMessageBytes> buffer{};
  while (IsWindow(window) && GetTickCount() - start < kLifetimeMs) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (ReadNextMessage(slot.get(), buffer, buffer.size())) LogRequest(buffer);
    Sleep(20);
  }
  return 0;
}

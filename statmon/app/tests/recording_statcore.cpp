// A stand-in analysis library for the status monitor's process tests: it
// loads like the real one, answers a selection record as the real one does
// (the printer is added and selected in the monitor's window), and writes
// every call it gets to the log file named by
//   HKLM "Software\TRSM\Tests\RecordingStatcore"  "Log".
// Built a second time without SetMenuItem, to show that the monitor runs
// with an export missing.
#include <mailslot/message_record.h>

#include <platform/win32.h>

#include <cstdio>
#include <string>

namespace {

struct PortPair {
  const char* port;
  const char* driver;
};

HWND g_window = nullptr;  // the monitor's display window, as the real library keeps it

void Log(const std::string& line) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Tests\\RecordingStatcore", 0, KEY_READ, &key)) return;
  char path[MAX_PATH] = {};
  DWORD size = sizeof path;
  DWORD type = 0;
  LONG read = RegQueryValueExA(key, "Log", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  if (read || type != REG_SZ) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

std::string Text(const char* text) { return text ? text : "(null)"; }

}  // namespace

#define RECORDING_API extern "C" TRSM_API

RECORDING_API BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

RECORDING_API void WINAPI SetKvstmonHandle(HWND window) {
  g_window = window;
  Log("SetKvstmonHandle");
}

RECORDING_API int WINAPI StatusAnalysis(const BYTE* record, DWORD) {
  auto decoded = trsm::mailslot::DecodeRecord(std::span<const uint8_t>(record, 524));
  if (!decoded) {
    Log("StatusAnalysis undecodable");
    return 0;
  }
  char type[16];
  std::snprintf(type, sizeof type, "0x%04X", static_cast<uint16_t>(decoded->type));
  const std::string driver(decoded->driver);
  const std::string port(decoded->port);
  Log("StatusAnalysis " + std::string(type) + " [" + driver + "] [" + port + "] [" +
      std::string(decoded->ItemText()) + "]");
  if (decoded->type == 0x0240 && g_window) {
    PortPair pair{port.c_str(), driver.c_str()};
    SendMessageA(g_window, 1026, 0, reinterpret_cast<LPARAM>(&pair));
    SendMessageA(g_window, 1027, 0, reinterpret_cast<LPARAM>(&pair));
  }
  return 0;
}

#ifndef RECORDING_WITHOUT_SET_MENU_ITEM
RECORDING_API void WINAPI SetMenuItem(const BYTE* settings) {
  uint32_t win98 = 0;
  for (int i = 0; i < 4; ++i) win98 |= static_cast<uint32_t>(settings[52 + i]) << (8 * i);
  Log("SetMenuItem win98=" + std::to_string(win98));
}
#endif

RECORDING_API void WINAPI CurDispPort(const PortPair* pair) {
  Log("CurDispPort [" + Text(pair ? pair->port : nullptr) + "]");
}
RECORDING_API void WINAPI JobEnd(LPCSTR port) { Log("JobEnd [" + Text(port) + "]"); }
RECORDING_API DWORD WINAPI GetJobID(LPCSTR) { return 0; }
RECORDING_API int WINAPI ComCloseCheck(LPCSTR) { return 0; }
RECORDING_API int WINAPI SetStatMode(LPCSTR port, int mode) {
  Log("SetStatMode [" + Text(port) + "] " + std::to_string(mode));
  return mode;
}
RECORDING_API void WINAPI StatPortClose(LPCSTR port) { Log("StatPortClose [" + Text(port) + "]"); }
RECORDING_API void WINAPI SetPrinterName(LPCSTR port, LPCSTR name) {
  Log("SetPrinterName [" + Text(port) + "] [" + Text(name) + "]");
}
RECORDING_API int WINAPI SetEXEStatus(LPCSTR, int) { return 0; }

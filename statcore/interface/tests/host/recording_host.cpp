// The recording host: stands where the status monitor stands. It loads
// statcore.dll by name, binds its exports, registers a window that records
// every message the analysis sends, and feeds it message records.
//
//   recording_host <script> <log>
// Script lines: type (hex) | driver | port [| u32:<value> | text:<text>].
// Log lines: message wparam port driver text, one per message, then
// "load-failed" when the library did not load.
#include <mailslot/message_record.h>
#include <platform/win32.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using StatusAnalysisFn = int(WINAPI*)(const BYTE*, DWORD);
using SetKvstmonHandleFn = void(WINAPI*)(HWND);
using SetPrinterNameFn = void(WINAPI*)(LPCSTR, LPCSTR);

std::ofstream g_log;  // the host is a program of its own; one log per run
SetPrinterNameFn g_set_printer_name = nullptr;

bool TakesPair(UINT message) {
  switch (message) {
    case 1026: case 1027: case 1032: case 1033: case 1037: case 1049: case 1050: case 1051: case 1052:
    case 1058: case 1059: case 1060: case 1070: case 1071: case 1073: case 1074: case 1075: case 1076: case 1079:
      return true;
    default:
      return false;
  }
}

bool TakesText(UINT message) { return message == 1028 || message == 1029 || message == 1078; }

// Everything a pointer parameter points to is copied during the call.
LRESULT WINAPI RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message < 1026 || message > 1079) return DefWindowProcA(window, message, wparam, lparam);
  std::string port, driver, text;
  if (TakesPair(message)) {
    const auto* pair = reinterpret_cast<const char* const*>(lparam);
    port = pair[0];
    driver = pair[1];
  } else if (lparam) {
    port = reinterpret_cast<const char*>(lparam);
  }
  uintptr_t shown = wparam;
  if (TakesText(message)) {
    text = reinterpret_cast<const char*>(wparam);
    shown = 0;
  }
  g_log << message << ' ' << shown << " [" << port << "] [" << driver << "] [" << text << "]\n";
  // The monitor names the printer again from inside this message.
  if (message == 1028 && g_set_printer_name) g_set_printer_name(port.c_str(), ("host:" + text).c_str());
  return 0;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream stream(line);
  std::string part;
  while (std::getline(stream, part, '|')) parts.push_back(part);
  return parts;
}

std::array<BYTE, 524> BuildRecord(const std::vector<std::string>& parts) {
  std::array<BYTE, 524> record{};
  std::vector<uint8_t> item;
  if (parts.size() > 3) {
    const std::string& value = parts[3];
    if (value.rfind("u32:", 0) == 0) {
      uint32_t number = static_cast<uint32_t>(std::strtoul(value.c_str() + 4, nullptr, 0));
      for (int i = 0; i < 4; ++i) item.push_back(static_cast<uint8_t>(number >> (8 * i)));
    } else if (value.rfind("text:", 0) == 0) {
      item.assign(value.begin() + 5, value.end());
      item.push_back(0);
    }
  }
  trsm::mailslot::RecordFields fields;
  fields.type = static_cast<int16_t>(std::strtoul(parts[0].c_str(), nullptr, 16));
  fields.driver = parts[1];
  fields.port = parts[2];
  fields.item = item;
  trsm::mailslot::EncodeRecord(trsm::mailslot::LengthRule::kStatusMonitor, fields, record);
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: recording_host <script> <log>\n");
    return 2;
  }
  g_log.open(argv[2]);
  HMODULE library = LoadLibraryA("statcore.dll");
  if (!library) {
    g_log << "load-failed\n";
    return 0;
  }
  auto analyse = reinterpret_cast<StatusAnalysisFn>(GetProcAddress(library, "StatusAnalysis"));
  auto set_handle = reinterpret_cast<SetKvstmonHandleFn>(GetProcAddress(library, "SetKvstmonHandle"));
  g_set_printer_name = reinterpret_cast<SetPrinterNameFn>(GetProcAddress(library, "SetPrinterName"));
  if (!analyse || !set_handle) {
    g_log << "exports-missing\n";
    return 1;
  }
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = RecordingProc;
  window_class.lpszClassName = "RecordingHost";
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(0, "RecordingHost", "host", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  set_handle(window);

  std::ifstream script(argv[1]);
  std::string line;
  while (std::getline(script, line)) {
    auto parts = Split(line);
    if (parts.size() < 3) continue;
    auto record = BuildRecord(parts);
    analyse(record.data(), 0);
  }
  DestroyWindow(window);
  FreeLibrary(library);
  return 0;
}

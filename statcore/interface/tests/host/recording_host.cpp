// The recording host: stands where the status monitor stands. It loads
// statcore.dll by name, binds its exports, registers a window that records
// every message the analysis sends, and feeds it message records.
//
//   recording_host <script> <log>
// Script lines: a record, type (hex) | driver | port [| u32:<value> |
// text:<text> | reply:<status text without its NUL>], or an export call,
// call | <export> | <port> [| <driver>], whose answer is logged as "= n".
// Log lines: message wparam port driver text, one per message, then
// "load-failed" when the library did not load. What a pointer wParam points
// to is logged instead of the pointer: a status descriptor's code (0 for
// none), "slot/kind" of a cartridge report, "request:<length>".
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
using PortFn = int(WINAPI*)(LPCSTR);
using PortVoidFn = void(WINAPI*)(LPCSTR);
using PairFn = int(WINAPI*)(const char* const*);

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

bool TakesText(UINT message) { return message == 1028 || message == 1029 || message == 1078 || message == 1052; }

// What a pointer wParam points to, or the value itself (signed: the
// warning bits travel sign-extended).
std::string ShownValue(UINT message, WPARAM wparam) {
  switch (message) {
    case 1032:
    case 1033: {
      uint32_t code = 0;
      if (wparam) std::memcpy(&code, reinterpret_cast<const void*>(wparam), sizeof code);
      return std::to_string(code);
    }
    case 1036: {
      int32_t report[2];
      std::memcpy(report, reinterpret_cast<const void*>(wparam), sizeof report);
      return std::to_string(report[0]) + "/" + std::to_string(report[1]);
    }
    case 1040: {
      struct {
        const BYTE* data;
        uint32_t length;
      } block;
      std::memcpy(&block, reinterpret_cast<const void*>(wparam), sizeof block);
      return "request:" + std::to_string(block.length);
    }
    default:
      return std::to_string(static_cast<intptr_t>(wparam));
  }
}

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
  std::string shown = ShownValue(message, wparam);
  if (TakesText(message)) {
    text = reinterpret_cast<const char*>(wparam);
    shown = "0";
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
    } else if (value.rfind("reply:", 0) == 0) {
      item.assign(value.begin() + 6, value.end());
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

// Calls an export by name the way the monitor does; a missing export is
// logged as such.
void CallExport(HMODULE library, const std::vector<std::string>& parts) {
  const std::string& name = parts[1];
  FARPROC function = GetProcAddress(library, name.c_str());
  if (!function) {
    g_log << "missing " << name << "\n";
    return;
  }
  int answer = 0;
  if (name == "CurDispPort") {
    const std::string driver = parts.size() > 3 ? parts[3] : "";
    const char* pair[2] = {parts[2].c_str(), driver.c_str()};
    answer = reinterpret_cast<PairFn>(function)(pair);
  } else if (name == "JobEnd" || name == "StatPortClose") {
    reinterpret_cast<PortVoidFn>(function)(parts[2].c_str());
  } else {
    answer = reinterpret_cast<PortFn>(function)(parts[2].c_str());
  }
  g_log << "= " << answer << "\n";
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
    if (parts[0] == "call") {
      CallExport(library, parts);
      continue;
    }
    auto record = BuildRecord(parts);
    analyse(record.data(), 0);
  }
  DestroyWindow(window);
  FreeLibrary(library);
  return 0;
}

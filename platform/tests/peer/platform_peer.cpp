// A second process for the platform tests. Its command line is
// "action;argument;argument..."; the outcome is the exit code (0 = as
// expected), and readiness is signalled through the registry value
// HKLM\PeerTest "Ready" so that tests can act while the peer holds something.
#include <platform/win32.h>
#include <platform/winmain.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits on every ';' and keeps empty fields, so "echo-tail;SM;" gives "echo-tail", "SM" and "".
// Text without ';', even empty text, yields one field, so fields[0] always exists.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

// Creates HKLM\PeerTest if needed. The stored size includes the terminator. Returns false if
// either the create or the set fails.
bool SetText(const char* value, const std::string& data) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "PeerTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
    return false;
  LONG result = RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>(data.size() + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// PeerReady checks only that the value exists, not its data.
void SignalReady() { SetText("Ready", "1"); }

// Keeps the process, and whatever it opened, alive until the test kills it.
[[noreturn]] void HoldForever() {
  for (;;) Sleep(1000);
}

// Opens a fresh writer for every message, writing "message-0", "message-1" and so on. Returns 1 on
// the first failed open or short write.
int WriteMessages(const std::string& name, int count) {
  for (int i = 0; i < count; ++i) {
    HANDLE slot = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (slot == INVALID_HANDLE_VALUE) return 1;
    std::string text = "message-" + std::to_string(i);
    DWORD written = 0;
    BOOL ok = WriteFile(slot, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(slot);
    if (!ok || written != text.size()) return 1;
  }
  return 0;
}

// Writes numbered 16 KB values until killed; each value's bytes all equal
// its number's low byte, so a torn write would show.
[[noreturn]] void WriteRegistryForever(const std::string& key_name) {
  HKEY key;
  // Exit 2 means the key could not be made and exit 3 means a write failed, so the test can tell
  // them apart.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
    std::exit(2);
  std::vector<BYTE> data(16384);
  for (int i = 0;; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "v%06d", i);
    // For example, value v000300 is filled with 300 & 0xff = 44.
    std::memset(data.data(), i & 0xff, data.size());
    if (RegSetValueExA(key, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
      std::exit(3);
    // Ready is signalled only after the first value is stored, so a test that sees Ready can
    // already read v000000.
    if (i == 0) SignalReady();
  }
}

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // wparam carries an atom. Its name is stored as "Handed" and the atom deleted, then the loop
    // is ended. If the lookup fails or the delete returns nonzero, the message is ignored and the
    // loop keeps running.
    case 1057: {  // a command line handed over in a global atom
      char text[512];
      ATOM atom = static_cast<ATOM>(wparam);
      if (GlobalGetAtomNameA(atom, text, sizeof text) == 0 || GlobalDeleteAtom(atom) != 0) return 0;
      SetText("Handed", text);
      PostQuitMessage(0);
      return 0;
    }
    // Agrees to end the session and records that the query came.
    case WM_QUERYENDSESSION: SetText("Query", "1"); return TRUE;
    // Records whether the session really ends.
    case WM_ENDSESSION: SetText("End", wparam ? "1" : "0"); return 0;
    default: return DefWindowProcA(window, message, wparam, lparam);
  }
}

// Owns a titled top-level window and runs its message loop.
int HostWindow(const std::string& class_name, const std::string& title) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = HostProcedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = class_name.c_str();
  // Both failures return 2 before Ready is signalled, so the test sees an exit code instead of a
  // window.
  if (!RegisterClassA(&window_class)) return 2;
  if (!CreateWindowExA(0, class_name.c_str(), title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr,
                       GetModuleHandleA(nullptr), nullptr))
    return 2;
  // Ready only after the window exists, so a test can find it by its title.
  SignalReady();
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0)) DispatchMessageA(&message);
  // The loop ends on WM_QUIT, whose wParam, 0 from PostQuitMessage above, becomes the exit code.
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  std::vector<std::string> fields = SplitFields(command_line);
  const std::string& action = fields[0];
  // A field past the end reads as an empty string instead of going out of range.
  auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };

  // Stores the whole command line unsplit, so the test can compare it exactly.
  if (action == "echo-tail") return SetText("Tail", command_line) ? 0 : 1;
  if (action == "exit") return std::stoi(field(1));
  if (action == "mailslot-write") return WriteMessages(field(1), std::stoi(field(2)));
  if (action == "mailslot-hold") {
    if (CreateMailslotA(field(1).c_str(), 0, MAILSLOT_WAIT_FOREVER, nullptr) == INVALID_HANDLE_VALUE) return 2;
    SignalReady();
    HoldForever();
  }
  if (action == "mailslot-race") {
    HANDLE slot = CreateMailslotA(field(1).c_str(), 0, MAILSLOT_WAIT_FOREVER, nullptr);
    // 0 means created, 1 means found existing, 2 means another error. The sleep keeps the winner's
    // slot open while the other peer tries.
    int result = slot != INVALID_HANDLE_VALUE ? 0 : GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 2;
    Sleep(1000);
    return result;
  }
  if (action == "mutex-race") {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, field(1).c_str());
    // A returned handle with ERROR_ALREADY_EXISTS means another process created the mutex first.
    int result = !mutex ? 2 : GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
    Sleep(1000);
    if (result == 0) ReleaseMutex(mutex);
    return result;
  }
  if (action == "mutex-hold") {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, field(1).c_str());
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
    SignalReady();
    HoldForever();
  }
  if (action == "mutex-hold-then-release") {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, field(1).c_str());
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
    SignalReady();
    // Holds the mutex for field(2) milliseconds before releasing it.
    Sleep(static_cast<DWORD>(std::stoul(field(2))));
    ReleaseMutex(mutex);
    HoldForever();  // alive, so that only the release can have woken a waiter
  }
  if (action == "registry-set") {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, field(1).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
      return 1;
    std::string data = field(3);
    LONG result = RegSetValueExA(key, field(2).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : 1;
  }
  if (action == "file-hold") {
    // Base 0 lets the access and share modes be written in hex, for example 0x80000000.
    HANDLE file = CreateFileA(field(1).c_str(), static_cast<DWORD>(std::stoul(field(2), nullptr, 0)),
                              static_cast<DWORD>(std::stoul(field(3), nullptr, 0)), nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    SignalReady();
    HoldForever();
  }
  if (action == "registry-writer") WriteRegistryForever(field(1));
  if (action == "window-host") return HostWindow(field(1), field(2));
  if (action == "atom-add") return GlobalAddAtomA(field(1).c_str()) ? 0 : 1;
  if (action == "atom-take") {
    char text[512];
    ATOM atom = static_cast<ATOM>(std::stoi(field(1)));
    if (GlobalGetAtomNameA(atom, text, sizeof text) == 0 || field(2) != text) return 1;
    return GlobalDeleteAtom(atom) == 0 ? 0 : 1;
  }
  // 99 marks an unknown action.
  return 99;
}

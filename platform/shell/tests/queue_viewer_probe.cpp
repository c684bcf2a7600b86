// Stands for a viewer (printer queue or help) in the shell tests: it records the
// command-line tail it was started with in HKLM\ShellTest "Opened".
#include <platform/win32.h>
#include <platform/winmain.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "ShellTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
    return 1;
  LONG result = RegSetValueExA(key, "Opened", 0, REG_SZ, reinterpret_cast<const BYTE*>(command_line),
                               static_cast<DWORD>(std::strlen(command_line) + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 0 : 1;
}

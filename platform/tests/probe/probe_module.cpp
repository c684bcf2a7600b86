// A module for the loader tests. Its entry point counts each reason in the
// registry (HKLM\Probe), and refuses to attach while HKLM\Probe "Refuse" is 1.
#include <platform/win32.h>

namespace {

DWORD ReadCount(HKEY key, const char* name) {
  DWORD value = 0, size = sizeof value;
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  return value;
}

void Count(const char* name) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) return;
  DWORD value = ReadCount(key, name) + 1;
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

bool Refusing() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Probe", 0, KEY_READ, &key)) return false;
  DWORD refuse = ReadCount(key, "Refuse");
  RegCloseKey(key);
  return refuse == 1;
}

}  // namespace

extern "C" TRSM_API BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      Count("ProcessAttach");
      return Refusing() ? FALSE : TRUE;
    case DLL_PROCESS_DETACH: Count("ProcessDetach"); break;
    case DLL_THREAD_ATTACH: Count("ThreadAttach"); break;
    case DLL_THREAD_DETACH: Count("ThreadDetach"); break;
  }
  return TRUE;
}

extern "C" TRSM_API int WINAPI ProbeAnswer() { return 42; }

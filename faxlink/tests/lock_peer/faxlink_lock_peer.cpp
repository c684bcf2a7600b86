// A second process for the uninstall lock tests. It loads faxlink from its
// machine's system directory and, by its command line:
//   hold   takes the lock, says "Held" in the registry, waits for "Release",
//          drops the lock and says "Dropped"; then it waits to be ended
//          while "Stay" is set, else it ends.
//   probe  takes the lock and ends with 0 when it found the lock held by
//          someone else (it existed, and was not its to own), else 1.
// Registry values live under HKLM "FaxLockPeer".
#include <faxlink/faxlink.h>

#include <platform/win32.h>
#include <platform/winmain.h>

#include <string>

namespace {

constexpr const char* kPeerKey = "FaxLockPeer";

void Say(const char* value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPeerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) return;
  DWORD one = 1;
  RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
}

bool Heard(const char* value) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPeerKey, 0, KEY_READ, &key)) return false;
  DWORD data = 0, size = sizeof data;
  bool heard = RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) == 0;
  RegCloseKey(key);
  return heard;
}

void WaitFor(const char* value) {
  while (!Heard(value)) Sleep(10);
}

template <typename Function>
Function Export(HMODULE faxlink, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(faxlink, name));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  HMODULE faxlink = LoadLibraryA("faxlink.dll");
  if (!faxlink) return 2;
  auto lock = Export<decltype(&FxLockUninstall32)>(faxlink, "FxLockUninstall32");
  auto unlock = Export<decltype(&FxUnlockUninstall32)>(faxlink, "FxUnlockUninstall32");
  if (!lock || !unlock) return 2;
  const std::string action = command_line;

  if (action == "hold") {
    HANDLE held = lock();
    if (!held || GetLastError() == ERROR_ALREADY_EXISTS) return 3;
    Say("Held");
    WaitFor("Release");
    unlock(held);
    Say("Dropped");
    while (Heard("Stay")) Sleep(10);
    return 0;
  }
  if (action == "probe") {
    HANDLE opened = lock();
    bool existed = opened && GetLastError() == ERROR_ALREADY_EXISTS;
    bool held_elsewhere = opened && WaitForSingleObject(opened, 0) == WAIT_TIMEOUT;
    if (opened) unlock(opened);
    return existed && held_elsewhere ? 0 : 1;
  }
  return 2;
}

// The Windows-version dependent dialog setting.
#include <dialogs/dialog_settings.h>

namespace trsm::statcore {

// True for version 4 with a minor above 9, or for major 5 and up: 4.10 gives true, 4.0 gives
// false.
bool RaisesByTopmost(const OSVERSIONINFOA& version) {
  return (version.dwMajorVersion == 4 && version.dwMinorVersion > 9) || version.dwMajorVersion >= 5;
}

bool RaisesByTopmost() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // If the version cannot be read, the answer is false.
  if (!GetVersionExA(&version)) return false;
  return RaisesByTopmost(version);
}

}  // namespace trsm::statcore

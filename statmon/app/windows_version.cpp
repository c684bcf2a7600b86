// The Windows flavour from the platform's version record.
#include "windows_version.h"

namespace trsm::statmon {

WindowsVersion ClassifyWindowsVersion(const OSVERSIONINFOA& info) {
  const DWORD minor_byte = (info.dwBuildNumber >> 16) & 0xFF;
  WindowsVersion version;
  // Only major version 4 sets a flavour: a minor byte of 90 or more gives 2, 10 to 89 gives 1, and
  // below 10 gives 0.
  if (info.dwMajorVersion == 4) version.flavour = minor_byte >= 90 ? 2 : minor_byte >= 10 ? 1 : 0;
  version.win98_or_later = info.dwMajorVersion > 4 || (info.dwMajorVersion == 4 && minor_byte >= 10);
  return version;
}

WindowsVersion DetectWindowsVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A failed query leaves the defaults: flavour 0 and not 98 or later.
  if (!GetVersionExA(&info)) return {};
  return ClassifyWindowsVersion(info);
}

}  // namespace trsm::statmon

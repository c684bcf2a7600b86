// Which Windows release the status monitor runs on, as the About box and
// the analysis library want it. On this platform it is the release that the
// machine claims (Windows 98 unless its setting names another; see
// platform/version.h).
#pragma once

#include <platform/win32.h>

namespace trsm::statmon {

struct WindowsVersion {
  int flavour = 0;  // 0 Windows 95 or unknown, 1 Windows 98, 2 Windows ME
  bool win98_or_later = false;
  int string_offset = 0;  // always 0
};

// From the version record: the major version and the minor version byte
// (bits 16 to 23 of the build number on the 4.x releases).
WindowsVersion ClassifyWindowsVersion(const OSVERSIONINFOA& info);
WindowsVersion DetectWindowsVersion();

}  // namespace trsm::statmon

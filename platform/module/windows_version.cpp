// GetVersionExA: the Windows release the machine claims, from its setting.
#include <platform/error.h>
#include <platform/registry.h>
#include <platform/version.h>

#include "core/last_error.h"

#include <cstdio>
#include <cstring>

namespace trsm::platform {
namespace {

constexpr const char* kPlatformKey = "Software\\TRSM\\Platform";
constexpr const char* kVersionValue = "WindowsVersion";

// These defaults, 4.10.2222, stand when the key or value is missing or does not parse.
struct ClaimedVersion {
  DWORD major = 4;
  DWORD minor = 10;
  DWORD build = 2222;
};

bool ParseVersion(const char* text, ClaimedVersion& version) {
  unsigned major = 0, minor = 0, build = 0;
  int consumed = 0;
  // %n records how much text was consumed, so "5.1.2600" passes while "5.1" and "5.1.2600 SP2"
  // fail. On failure the version is left unchanged.
  if (std::sscanf(text, "%u.%u.%u%n", &major, &minor, &build, &consumed) != 3) return false;
  if (text[consumed] != '\0' || major > 255 || minor > 255 || build > 0xFFFF) return false;
  version = {major, minor, build};
  return true;
}

ClaimedVersion ReadClaimedVersion() {
  ClaimedVersion version;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return version;
  char text[64] = {};
  DWORD type = 0;
  // One byte is held back, so a terminator always fits.
  DWORD size = sizeof text - 1;
  if (RegQueryValueExA(key, kVersionValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    text[size < sizeof text ? size : sizeof text - 1] = '\0';
    ParseVersion(text, version);
  }
  RegCloseKey(key);
  return version;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  // Any size other than the exact structure size is refused.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const ClaimedVersion version = ReadClaimedVersion();
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  if (version.major < 5) {
    info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    // Below 5, the major and minor versions go into the top bytes of the build number: 4.10.2222
    // gives 0x040A08AE.
    info->dwBuildNumber = (version.major << 24) | (version.minor << 16) | version.build;
  } else {
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->dwBuildNumber = version.build;
  }
  // The service-pack text is always empty.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}
